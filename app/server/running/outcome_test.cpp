/*
 * Builds the facts of a run by hand, passes them to run_outcome and checks the verdict. The
 * fixture describes an area job that ended normally with progress made and areas left, and the
 * tests overwrite just the fields that matter to them. A table shows which rule wins when several
 * could hold, a second test walks through the series of block pauses, and a third counts how often
 * the probe is asked.
 */
#include "app/server/running/outcome.h"

#include <csignal>

#include <gmock/gmock.h>

#include "common/clock.h"

namespace qm::running {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr process::ExitStatus EXIT_0{};
constexpr process::ExitStatus EXIT_1{.code = 1};
constexpr process::ExitStatus TERMINATED{.code = -1, .signal = SIGTERM};
// SIGKILL is 9 and a signal is reported as its negative number, so this status reads "code -9" in
// the failure message.
constexpr process::ExitStatus KILLED{.code = -1, .signal = SIGKILL};

// A run of an area job that found rows in 5 of its areas, 7 areas left.
RunFacts facts() {
  // Fields left out keep their defaults: no stop reason, an empty log and no retries used. The
  // first automatic continue from here is therefore attempt 1/3.
  return {.exit = EXIT_0,
          .area_job = true,
          .done_now = 5,
          .rows_now = 40,
          .raw_rows = 40,
          .left = 7,
          .so_far = 30,
          .now = std::chrono::system_clock::now(),
          .google_alive = [] { return true; },
          .rollback = [] { return std::int64_t{4}; }};
}

// One row of the table: `change` turns the fixture into the situation that `name` describes, and
// the rest is the expected verdict.
struct Case {
  std::string name;
  std::function<void(RunFacts&)> change;
  std::string status;
  std::string stop_reason;
  std::string message;  // its start
};

// Some rows satisfy two rules at once to pin their order. Shutting down beats a reached target,
// yet the stop reason stays "target". Being offline queues an area job while areas are left and
// ends it as done at zero, whereas a job without areas is queued even at zero.
TEST(RunOutcome, TheFirstRuleThatHoldsDecides) {
  const std::vector<Case> cases = {
      {"shutdown beats a target", [](RunFacts& f) { f.stopping = true, f.reason = "target"; },
       "interrupted", "target", "Stopped because the dashboard or the "},
      {"cancel", [](RunFacts& f) { f.cancelled = true; }, "cancelled", "", ""},
      {"target", [](RunFacts& f) { f.reason = "target", f.exit = TERMINATED; }, "done", "target",
       ""},
      {"no browser",
       [](RunFacts& f) { f.run_log = "QM_NO_BROWSER", f.rows_now = 0, f.exit = EXIT_1; }, "failed",
       "nobrowser", "Quillmoor needs Google Chrome or Microsoft Edge"},
      {"offline with areas left", [](RunFacts& f) { f.offline = true; }, "queued", "offline",
       "Internet connection lost - paused."},
      {"offline with nothing left",
       [](RunFacts& f) { f.offline = true, f.left = 0, f.reason = "offline"; }, "done", "offline",
       ""},
      {"offline legacy job", [](RunFacts& f) { f.offline = true, f.area_job = false, f.left = 0; },
       "queued", "offline", "Internet connection lost"},
      {"browser download unfinished",
       [](RunFacts& f) { f.rows_now = f.raw_rows = 0, f.run_log = "Downloading browsers..."; },
       "failed", "setup", "Quillmoor couldn't finish its one-time setup"},
      {"driver download failed",
       [](RunFacts& f) {
         // The log shows a download that began and then an error, with exit code 1 and no rows,
         // which counts as unfinished setup and not as an ordinary bad exit.
         f.rows_now = f.raw_rows = 0, f.done_now = 0, f.exit = EXIT_1;
         f.run_log = "Downloading driver\nerror: fetch failed";
       },
       "failed", "setup", "Quillmoor couldn't finish its one-time setup"},
      {"browser downloaded, no data",
       [](RunFacts& f) {
         // The success line rules out the setup failure. Two areas finished without a single raw
         // row then count as a block, even though the fixture's probe would answer true.
         f.rows_now = f.raw_rows = 0, f.done_now = 2;
         f.run_log = "Downloading browsers...\nDownloaded browsers successfully";
       },
       "queued", "blocked_wait", "Google is limiting your IP right now - paused."},
      {"blocked in the loop", [](RunFacts& f) { f.reason = "blocked", f.exit = TERMINATED; },
       "queued", "blocked_wait", "Google is limiting your IP"},
      {"empty areas and a dead probe",
       [](RunFacts& f) { f.done_now = 12, f.rows_now = 0, f.google_alive = [] { return false; }; },
       "queued", "blocked_wait", "Google is limiting your IP"},
      {"empty areas and a live probe", [](RunFacts& f) { f.done_now = 12, f.rows_now = 0; },
       "queued", "auto_continue", "The scraper stopped early"},
      {"bad exit with progress", [](RunFacts& f) { f.exit = EXIT_1; }, "queued", "auto_continue",
       "The scraper stopped early - continuing automatically (attempt 1/3)."},
      {"bad exit without progress",
       [](RunFacts& f) { f.exit = KILLED, f.done_now = f.rows_now = 0; }, "failed", "",
       "Scraper exited with code -9. Click Resume to retry."},
      {"relayed terminate is normal", [](RunFacts& f) { f.exit = {.code = 143}; }, "queued",
       "auto_continue", "The scraper stopped early"},
      {"early exit, no progress",
       [](RunFacts& f) {
         // No area and no row in this run means no automatic continue, although none has been used
         // yet. The two error entries in the log become the "2 errors" of the message.
         f.done_now = f.rows_now = 0;
         f.run_log = R"({"level":"error"} {"level":"error"})";
       },
       "done", "partial", "7 areas did not finish (2 errors). Click Resume to retry them."},
      {"fourth early exit", [](RunFacts& f) { f.auto_retries = 3; }, "done", "partial",
       "7 areas did not finish"},
      {"complete", [](RunFacts& f) { f.left = 0; }, "done", "complete", ""},
      {"complete without leads", [](RunFacts& f) { f.left = 0, f.so_far = 0; }, "done", "complete",
       "This search produced no leads"},
  };
  for (const Case& c : cases) {
    // Fresh facts for every case, so that no change leaks into the next one.
    RunFacts f = facts();
    c.change(f);
    const RunVerdict v = run_outcome(f);
    EXPECT_EQ(v.status, c.status) << c.name;
    EXPECT_EQ(v.stop_reason, c.stop_reason) << c.name;
    EXPECT_THAT(v.error, StartsWith(c.message)) << c.name;
    // StartsWith accepts any text for an empty prefix, so a case that expects no message needs
    // this exact check.
    if (c.message.empty()) {
      EXPECT_EQ(v.error, "") << c.name;
    }
  }
}

// Each pass supplies the pauses already used and expects the next one: with 2 used, the wait is 60
// minutes, the message says attempt 3/6 and the stored count becomes 3.
TEST(RunOutcome, BlockPausesGrowLongerAndEndAfterTheSixth) {
  RunFacts f = facts();
  f.reason = "blocked";
  f.rows_now = 0;
  bool rolled_back = false;
  // The flag records that the rollback was called; the 4 it returns is the number quoted in the
  // final failure message.
  f.rollback = [&] { return rolled_back = true, std::int64_t{4}; };
  const std::vector<int> waits = {20, 40, 60, 90, 120, 120};
  for (std::size_t tries = 0; tries < waits.size(); ++tries) {
    f.block_retries = static_cast<std::int64_t>(tries);
    const RunVerdict v = run_outcome(f);
    // Counted from the same `now` that the facts carry, so the expected time matches to the second
    // however long the test takes.
    const std::string retry_at =
        format_local(f.now + std::chrono::minutes(waits[tries]), "%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(v.retry_at, retry_at);
    EXPECT_EQ(v.block_retries, tries + 1);
    // Characters 11 to 15 of "YYYY-MM-DD HH:MM:SS" are the hour and minute, the part of the retry
    // time that the message shows.
    EXPECT_EQ(v.error, "Google is limiting your IP right now - paused. It continues by itself at " +
                           retry_at.substr(11, 5) + " (wait " + std::to_string(waits[tries]) +
                           " min, attempt " + std::to_string(tries + 1) + "/6). Nothing was lost.");
  }
  EXPECT_TRUE(rolled_back);
  // With all six pauses used the job fails: the count stays at 6 and no retry time is set.
  f.block_retries = 6;
  const RunVerdict seventh = run_outcome(f);
  EXPECT_EQ(seventh.status, "failed");
  EXPECT_EQ(seventh.stop_reason, "blocked");
  EXPECT_THAT(seventh.error, HasSubstr("(4 empty areas were put back as not scraped)"));
  EXPECT_EQ(seventh.block_retries, 6);
  EXPECT_FALSE(seventh.retry_at);

  // A run with rows gives all six pauses back; one that finishes everything, the continues.
  RunFacts good = facts();
  // Both counts start above zero, so the zeros below can come only from a reset.
  good.block_retries = 5;
  good.auto_retries = 2;
  good.left = 0;
  const RunVerdict v = run_outcome(good);
  EXPECT_EQ(v.block_retries, 0);
  EXPECT_EQ(v.auto_retries, 0);
}

TEST(RunOutcome, TheProbeRunsOnlyWhenTheBlockRuleNeedsIt) {
  RunFacts f = facts();
  int probes = 0;
  f.google_alive = [&] { return ++probes, true; };
  run_outcome(f);  // rows came
  f.rows_now = 0;
  // Nine finished areas without a row are one short of the ten that bring in the probe.
  f.done_now = 9;
  run_outcome(f);
  f.done_now = 10;
  f.area_job = false;
  run_outcome(f);
  // One check covers the three runs above: rows came, too few areas finished, and a job without
  // areas.
  EXPECT_EQ(probes, 0);
  f.area_job = true;
  run_outcome(f);
  EXPECT_EQ(probes, 1);
}

}  // namespace
}  // namespace qm::running
