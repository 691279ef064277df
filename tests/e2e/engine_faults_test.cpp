// The engine under the faults that a user's machine and the site bring: refusals, stalls and
// dropped connections, and signals and kills at any moment, after which -resume still ends with
// every place in the file exactly once.
#include <csignal>
#include <set>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/files.h"
#include "common/testing/clocks.h"
#include "common/text.h"
#include "tests/e2e/engine_harness.h"
#include "tests/standins/maps/maps_standin.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::test {
namespace {

class EngineFaults : public testing::Test {
 protected:
  trawl::playwright::testing::BrowserEnvironment browser_;
  MapsStandIn maps_{{"--feed-delay-ms", "60", "--render-delay-ms", "20"}};
};

TEST_F(EngineFaults, RetriesRefusalsAndEndsByItselfWhenASearchFailsForGood) {
  EngineFolder folder(maps_.url());
  folder.write("queries.txt",
               "plumber in A ~429*2 ~count=5 #!# F1\n"
               "plumber in B ~drop*2 ~at=40 ~count=5 #!# F2\n"
               "plumber in C ~500*1 ~at=80 ~count=5 #!# F3\n"
               "plumber in D ~sorry ~at=120 ~count=5 #!# F4\n"
               "plumber in E ~blank*1 ~at=160 ~count=5 #!# F5\n");
  maps_.control("mode=500&scope=place&times=3");
  maps_.control("mode=drop&scope=place&times=1");
  const Instant start = Clock::system().monotonic();
  // No inactivity limit: the run must end because every job ended, failed ones too.
  EXPECT_EQ(folder.run({"-input", "queries.txt", "-results", "raw.csv", "-resume", "-c", "3"}),
            process::ExitStatus{})
      << folder.log();
  EXPECT_LT(Clock::system().monotonic() - start, 200s);
  EXPECT_EQ(folder.rows().size(), 20u) << folder.log();
  EXPECT_EQ(folder.completed(), (std::set<std::string>{"F1", "F2", "F3", "F5"}));
  std::map<std::string, double> statistics = folder.statistics();
  EXPECT_EQ(statistics["places"], 20);
  EXPECT_EQ(statistics["failed"], 1) << "the search sent to the robot check every time";
  EXPECT_GE(statistics["retried"], 2 + 2 + 1 + 3 + 1) << "the searches' faults alone";
  const std::string log = folder.log();
  EXPECT_TRUE(text::contains(log, R"("level":"error")"));
  EXPECT_TRUE(text::contains(log, "429")) << log;
  EXPECT_TRUE(text::contains(log, "ERR_")) << "the browser's error name of a dropped connection";
}

TEST_F(EngineFaults, AStalledPageIsGivenUpAndRetried) {
  EngineFolder folder(maps_.url());
  folder.write("queries.txt", "glazier in Quahog ~stall*1 ~count=4 #!# S1\n");
  EXPECT_EQ(folder.run(AppArguments()), process::ExitStatus{}) << folder.log();
  EXPECT_EQ(folder.rows().size(), 4u);
  EXPECT_EQ(folder.completed(), std::set<std::string>{"S1"});
}

TEST_F(EngineFaults, ABrowserThatCrashesIsReplacedAndItsJobsRetried) {
  EngineFolder folder(maps_.url());
  folder.write("queries.txt", "welder in Crash ~count=30 #!# C1\n");
  const std::unique_ptr<process::Child> engine = folder.start(AppArguments(5, 4));
  ASSERT_TRUE(eventually([&] { return folder.rows().size() >= 5 || engine->poll(); }));
  int crashed = 0;
  for (const pid_t pid : folder.leftovers()) {
    if (text::contains(CommandOf(pid), "--remote-debugging-pipe"))
      crashed += ::kill(pid, SIGKILL) == 0;
  }
  EXPECT_GT(crashed, 0) << "no browser to crash";
  const std::optional<process::ExitStatus> status = engine->wait_for(200s);
  ASSERT_TRUE(status) << folder.log();
  EXPECT_EQ(*status, process::ExitStatus{}) << folder.log();
  EXPECT_EQ(folder.rows().size(), 30u) << folder.log();
  EXPECT_EQ(folder.completed(), std::set<std::string>{"C1"});
}

// The stand-in's place of a row: the second half of its data id's first number.
long indexOf(const Row& row) { return std::stol(row.at("data_id").substr(10, 8), nullptr, 16); }

struct Interruption {
  int signal;
  bool group;
  std::size_t afterRows;  // rows that the run added before the signal
};

TEST_F(EngineFaults, SignalsAndKillsAtAnyMomentThenResumeLeaveEveryPlaceExactlyOnce) {
  EngineFolder folder(maps_.url());
  std::string queries;
  for (int i = 0; i < 6; ++i) {
    // Windows of 12 places that overlap by 4: 52 places in all.
    queries += "painter in Town" + std::to_string(i) + " ~at=" + std::to_string(i * 8) +
               " ~count=12 #!# K" + std::to_string(i) + "\n";
  }
  folder.write("queries.txt", queries);
  const Interruption interruptions[] = {
      {SIGKILL, false, 0}, {SIGTERM, true, 3},   {SIGKILL, true, 9},
      {SIGINT, false, 15}, {SIGTERM, false, 22}, {SIGKILL, false, 30},
  };
  for (const Interruption& cut : interruptions) {
    const std::unique_ptr<process::Child> engine = folder.start(AppArguments(5, 4));
    const bool reached = eventually(
        [&] { return folder.rows().size() >= cut.afterRows || engine->poll().has_value(); });
    ASSERT_TRUE(reached);
    if (engine->poll()) break;  // all done before the cut
    if (cut.group) {
      engine->signal_group(cut.signal);
    } else {
      engine->signal(cut.signal);
    }
    const process::ExitStatus status = engine->wait();
    if (cut.signal != SIGKILL) {
      EXPECT_EQ(status, process::ExitStatus{}) << "signal " << cut.signal << "\n" << folder.log();
    }
    EXPECT_TRUE(eventually([&] { return folder.leftovers().empty(); }))
        << "processes outlive the engine after signal " << cut.signal
        << (cut.group ? " to its group" : "");
    const std::vector<Row> rows = folder.rows();
    std::set<std::string> ids;
    std::set<long> indexes;
    for (const Row& row : rows) {
      ids.insert(row.at("data_id"));
      indexes.insert(indexOf(row));
    }
    EXPECT_EQ(ids.size(), rows.size()) << "a place was written twice";
    for (const std::string& query : folder.completed()) {
      // Query Ki shows the places 8i to 8i + 11.
      const long first = 8 * std::stol(query.substr(1));
      for (long index = first; index < first + 12; ++index) {
        EXPECT_TRUE(indexes.contains(index)) << query << " is finished without place " << index;
      }
    }
  }
  EXPECT_EQ(folder.run(AppArguments(5, 4)), process::ExitStatus{}) << folder.log();
  const std::vector<Row> rows = folder.rows();
  std::set<std::string> ids;
  for (const Row& row : rows) ids.insert(row.at("data_id"));
  EXPECT_EQ(rows.size(), 52u);
  EXPECT_EQ(ids.size(), 52u);
  EXPECT_EQ(folder.completed().size(), 6u);
}

// An app killed just after it started an engine cannot stop that engine, and its next run starts
// another on the same files: the second waits for the first, and no place is lost or doubled.
TEST_F(EngineFaults, ASecondEngineOnTheSameResultsWaitsForTheFirst) {
  EngineFolder folder(maps_.url());
  folder.write("queries.txt",
               "roofer in North ~count=15 #!# N1\n"
               "roofer in South ~at=10 ~count=15 #!# N2\n");
  const std::unique_ptr<process::Child> first = folder.start(AppArguments(5, 2));
  ASSERT_TRUE(eventually([&] { return !folder.rows().empty() || first->poll(); }));
  const std::unique_ptr<process::Child> second = folder.start(AppArguments(5, 2));
  EXPECT_EQ(first->wait_for(200s), process::ExitStatus{}) << folder.log();
  EXPECT_EQ(second->wait_for(200s), process::ExitStatus{}) << folder.log();
  EXPECT_TRUE(text::contains(folder.log(), "another engine is still writing the results file"))
      << folder.log();
  const std::vector<Row> rows = folder.rows();
  std::set<std::string> ids;
  for (const Row& row : rows) ids.insert(row.at("data_id"));
  EXPECT_EQ(ids.size(), rows.size()) << "a place was written twice";
  EXPECT_EQ(rows.size(), 30u);
  EXPECT_EQ(folder.completed(), (std::set<std::string>{"N1", "N2"}));
}

// The app stops an engine with a terminate signal, and kills it 10 s later: one that waits for
// the results file must end at the signal. One that missed it would wait for good, so the test's
// limit only keeps a failure from hanging, and a loaded machine does not reach it.
TEST_F(EngineFaults, AnEngineWaitingForTheResultsFileEndsAtASignal) {
  EngineFolder folder(maps_.url());
  folder.write("queries.txt", "roofer in West ~count=3 #!# W1\n");
  const files::Lock other = files::Lock::acquire(folder / "raw.csv");
  const std::unique_ptr<process::Child> engine = folder.start(AppArguments());
  ASSERT_TRUE(eventually([&] {
    return text::contains(folder.log(), "another engine is still writing") || engine->poll();
  })) << folder.log();
  engine->signal(SIGTERM);
  EXPECT_EQ(engine->wait_for(120s), process::ExitStatus{}) << folder.log();
  EXPECT_EQ(files::read(folder / "raw.csv"), "");
}

}  // namespace
}  // namespace qm::test
