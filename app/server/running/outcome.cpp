/*
 * Decides what becomes of a job when its scraper run has ended: the new status, the text for the
 * user, the stop reason and the retry counters. decide goes through the facts of the run and takes
 * the first case that fits. pause_after_block and continue_after_early_exit then may turn that
 * verdict into a queued job that goes on by itself. run_outcome calls them in this order, and the
 * last step relies on the status, stop reason and error text that the earlier ones left.
 */
#include "app/server/running/outcome.h"

#include <csignal>

#include <fmt/core.h>

#include "app/oscompat/oscompat.h"
#include "common/clock.h"
#include "common/text.h"

namespace qm::running {

const std::string_view OFFLINE_MSG =
    "Internet connection lost - paused. It continues automatically as soon as you're back "
    "online.";

namespace {

constexpr std::int64_t EMPTY_RUN_AREAS = 3;
constexpr std::int64_t BLOCK_TEST_AREAS = 10;

// The order of the cases is the rule here. A stop or cancel comes before any look at the log,
// since such a run may show the same signs as a failed one, and the general exit code comes only
// after the causes that have a better text.
RunVerdict decide(const RunFacts& f) {
  const std::string_view log = f.run_log;
  if (f.stopping) {
    return {.status = "interrupted",
            .error = fmt::format("Stopped because the dashboard or the {} was turned off. Click "
                                 "Continue - it picks up exactly where it stopped.",
                                 oscompat::DEVICE),
            .stop_reason = f.reason};
  }
  if (f.cancelled) return {.status = "cancelled", .stop_reason = f.reason};
  if (f.reason == "target") return {.status = "done", .stop_reason = "target"};
  // A run that brought rows did have a browser, so the marker counts only without any.
  if (text::contains(log, "QM_NO_BROWSER") && f.rows_now == 0) {
    return {.status = "failed",
            .error =
                "Quillmoor needs Google Chrome or Microsoft Edge to scrape, and neither was "
                "found on this computer. Install one of them (no sign-in needed), restart "
                "Quillmoor, then click Continue.",
            .stop_reason = "nobrowser",
            .no_browser = true};
  }
  // An area job that has finished all its areas lost nothing by going offline and falls through to
  // the cases below. Other jobs have no such count and always wait.
  if (f.offline && (f.left > 0 || !f.area_job)) {
    return {.status = "queued", .error = std::string(OFFLINE_MSG), .stop_reason = "offline"};
  }
  // The log shows a download that began but not that it succeeded.
  const bool browser_download_failed = text::contains(log, "Downloading browsers") &&
                                       !text::contains(log, "Downloaded browsers successfully");
  // A driver that failed to install ends the engine with 1 before any search.
  const bool driver_install_failed =
      text::contains(log, "Downloading driver") && f.exit == process::ExitStatus{.code = 1};
  // A failed browser download counts only while the job has never had a row, as earlier rows prove
  // that the setup once worked. A failed driver counts whenever this run brought none.
  if (f.rows_now == 0 && ((f.raw_rows == 0 && browser_download_failed) || driver_install_failed)) {
    return {.status = "failed",
            .error =
                "Quillmoor couldn't finish its one-time setup (the first scrape needs a "
                "working internet connection). Check your connection, VPN / firewall or "
                "proxy, then click Resume.",
            .stop_reason = "setup"};
  }
  // Applies only to a job without any row so far that did fewer than 3 areas. From 3 areas on,
  // empty results may be real and are left to the cases below.
  if (f.rows_now == 0 && f.raw_rows == 0 && f.done_now < EMPTY_RUN_AREAS && f.left > 0) {
    return {.status = "failed",
            .error =
                "The scraper returned no data. Most likely Google is temporarily limiting "
                "your IP (wait a while or switch to your phone's hotspot) or Google changed "
                "its page (Settings -> Update scraper). Then click Resume.",
            .stop_reason = "nodata"};
  }
  // google_alive() stands last, so it is asked only after at least 10 areas without a single row.
  // rollback() is called in this case alone, and its number goes into the text.
  if (f.area_job && (f.reason == "blocked" ||
                     (f.done_now >= BLOCK_TEST_AREAS && f.rows_now == 0 && !f.google_alive()))) {
    return {.status = "failed",
            .error = fmt::format("Google stopped returning results ({} empty areas were put back "
                                 "as not scraped) - most likely a temporary block of your IP. "
                                 "Wait 30-60 min or switch to your phone's hotspot, then click "
                                 "Resume.",
                                 f.rollback()),
            .stop_reason = "blocked"};
  }
  if (!normal_exit(f.exit)) {
    return {.status = "failed",
            .error = fmt::format("Scraper exited with code {}. Click Resume to retry.",
                                 exit_number(f.exit)),
            .stop_reason = f.reason};
  }
  // A reason given by the run wins; otherwise the areas left over decide between partial and
  // complete.
  RunVerdict done{.status = "done",
                  .stop_reason = !f.reason.empty() ? f.reason
                                 : f.left > 0      ? "partial"
                                                   : "complete"};
  if (f.left > 0) {
    // This text also marks a run that continue_after_early_exit may queue again, provided the stop
    // reason is "partial".
    done.error = fmt::format("{} areas did not finish ({} errors). Click Resume to retry them.",
                             f.left, error_entries(log));
  } else if (f.so_far == 0 && f.done_now > 0) {
    // Only for a job that has no lead at all although areas were done; a run that did nothing gets
    // no such advice.
    done.error =
        "This search produced no leads: Google Maps found no matching businesses here (it "
        "answers with the area itself), or your filters removed them. Try a more common word for "
        "the trade (e.g. \"plumber\" instead of a rare term), fewer filters or a bigger "
        "selection.";
  }
  return done;
}

void pause_after_block(const RunFacts& f, RunVerdict& v) {
  // Carries the counter over first, so that a verdict that neither branch touches keeps it.
  v.block_retries = f.block_retries;
  const bool empty_or_blocked =
      v.status == "failed" && (v.stop_reason == "blocked" || v.stop_reason == "nodata");
  // Each wait is used once, in order. When they are used up the verdict stays failed, and the job
  // waits for the user.
  if (empty_or_blocked && f.block_retries < static_cast<std::int64_t>(BLOCK_WAITS.size())) {
    const int wait = BLOCK_WAITS[static_cast<std::size_t>(f.block_retries)];
    const std::string retry_at =
        format_local(f.now + std::chrono::minutes(wait), "%Y-%m-%d %H:%M:%S");
    v.status = "queued";
    v.stop_reason = "blocked_wait";
    v.block_retries = f.block_retries + 1;
    // Characters 11 to 15 of the time are its hours and minutes: "2999-01-01 00:00:00" gives
    // "00:00".
    v.error = fmt::format(
        "Google is limiting your IP right now - paused. It continues by itself at {} (wait {} "
        "min, attempt {}/{}). Nothing was lost.",
        retry_at.substr(11, 5), wait, v.block_retries, BLOCK_WAITS.size());
    v.retry_at = retry_at;
  } else if (f.rows_now > 0) {
    // A run that brought rows shows that the limit is over, so the next block starts again with
    // the first wait.
    v.block_retries = 0;
  }
}

void continue_after_early_exit(const RunFacts& f, RunVerdict& v) {
  v.auto_retries = f.auto_retries;
  // The second case knows the failure by the words "exited with code" from decide, so that text
  // cannot be changed there alone. A job just paused after a block is queued by now and does not
  // match.
  const bool early = (v.status == "done" && v.stop_reason == "partial") ||
                     (v.status == "failed" && v.stop_reason.empty() &&
                      text::contains(v.error, "exited with code"));
  if (early) {
    // Goes on only after some progress and up to AUTO_CONTINUES times, so a scraper that fails at
    // once is not started over and over. Otherwise the verdict of decide stands.
    if ((f.done_now > 0 || f.rows_now > 0) && f.auto_retries < AUTO_CONTINUES) {
      v.auto_retries = f.auto_retries + 1;
      v.status = "queued";
      v.stop_reason = "auto_continue";
      v.error = fmt::format("The scraper stopped early - continuing automatically (attempt {}/{}).",
                            v.auto_retries, AUTO_CONTINUES);
    }
  } else if (v.status == "done" && f.left == 0) {
    // Nothing is left, so the automatic attempts start from 0 if the job is ever run again.
    v.auto_retries = 0;
  }
}

}  // namespace

bool has_offline_marker(std::string_view log) {
  for (const std::string_view marker : OFFLINE_MARKERS) {
    if (text::contains(log, marker)) return true;
  }
  return false;
}

std::int64_t error_entries(std::string_view log) {
  constexpr std::string_view ENTRY = R"("level":"error")";
  std::int64_t count = 0;
  // Each search begins behind the last match, so every entry counts once and the loop ends.
  for (std::size_t at = log.find(ENTRY); at != std::string_view::npos;
       at = log.find(ENTRY, at + ENTRY.size())) {
    ++count;
  }
  return count;
}

bool normal_exit(const process::ExitStatus& exit) {
  // A requested stop counts as normal in both forms: ended by SIGTERM itself, with code -1, or
  // exited with 128 + 15 = 143 as a shell reports it.
  return exit.ok() || (exit.code == -1 && exit.signal == SIGTERM) || exit.code == 128 + SIGTERM;
}

int exit_number(const process::ExitStatus& exit) {
  // A signal shows as a negative number, so that -9 for a killed process cannot be taken for an
  // exit code of 9.
  return exit.signal != 0 ? -exit.signal : exit.code;
}

RunVerdict run_outcome(const RunFacts& facts) {
  RunVerdict verdict = decide(facts);
  // Must run before the automatic continue, which would otherwise see the failure and not the
  // pause.
  pause_after_block(facts, verdict);
  continue_after_early_exit(facts, verdict);
  return verdict;
}

}  // namespace qm::running
