/*
 * Runs the web mode's runner on a thread of its own over a temporary folder, with a fake run in
 * place of the scraping. The fixture's setup function notes the order in which jobs reach it, and
 * the tests follow progress by polling the job store from outside. They cancel the runner's
 * context and join its thread before they look at the final statuses and results files. The time
 * limit of a job is checked apart, as a plain function.
 */
#include "engine/runner/webrunner/webrunner.h"

#include <atomic>
#include <limits>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/files.h"
#include "common/testing/clocks.h"
#include "engine/web/sqlite/repo.h"

namespace qm::webrunner {
namespace {

using ::testing::ElementsAre;

// Fills all that Job::Validate asks for; `date` decides the job's place in the queue.
web::Job pendingJob(const std::string& id, WallTime date) {
  web::Job job;
  job.ID = id;
  job.Name = id;
  job.Date = date;
  job.Status = web::StatusPending;
  job.Data.Keywords = {"plumber in " + id};
  job.Data.Lang = "en";
  job.Data.Depth = 1;
  job.Data.MaxTime = 10min;
  return job;
}

// A run that writes one line, or waits for its context when told to.
class FakeRun final : public TrawlRunner {
 public:
  FakeRun(const Descriptor& output, bool hang, std::atomic<int>& started)
      : output_(output), hang_(hang), started_(started) {}
  void Start(const Context& context, std::vector<trawl::JobPtr>) override {
    // Counted before the wait, so that a test can tell that a hanging run is under way.
    ++started_;
    // A hanging run still writes its line once the context ends, and throws only after that. This
    // leaves a partial results file behind a job that did not finish.
    if (hang_) context.wait();
    const std::string line = "partial\n";
    if (::write(output_.get(), line.data(), line.size()) < 0) throw std::runtime_error("write");
    context.throw_if_done();
  }
  // Its runs end long before any deadline, or by the engine's stop.
  void Stop() override {}
  void Close() override {}

 private:
  // Held by reference: the descriptor has to outlive the run.
  const Descriptor& output_;
  bool hang_;
  std::atomic<int>& started_;
};

class WebMode : public ::testing::Test {
 protected:
  runner::Config config() {
    runner::Config config;
    config.RunMode = runner::RunModeWeb;
    config.DataFolder = folder.path().string();
    // Port 0 lets the system pick a free port.
    config.Addr = "127.0.0.1:0";
    return config;
  }
  std::shared_ptr<web::JobRepository> store() { return web::sqlite::New(folder / "jobs.db"); }
  SetupTrawl fake(bool hang = false) {
    return [this, hang](const Context&, const Descriptor& output, const web::Job& job,
                        std::shared_ptr<exiter::Monitor>) {
      // The runner calls this on its own thread, hence the lock.
      std::lock_guard lock(mutex);
      order.push_back(job.ID);
      return std::make_unique<FakeRun>(output, hang, started);
    };
  }
  std::string statusOf(const std::string& id) { return store()->Get({}, id).Status; }

  files::TempDir folder;
  std::mutex mutex;
  std::vector<std::string> order;
  std::atomic<int> started = 0;
};

TEST_F(WebMode, RunsPendingJobsNewestFirstAndFailsWhatCannotRun) {
  const WallTime now = Clock::system().now();
  auto runner = New(config(), nullptr, fake());
  auto jobs = store();
  jobs->Create({}, pendingJob("old", now - 2h));
  jobs->Create({}, pendingJob("new", now));
  web::Job blank = pendingJob("blank", now - 3h);
  // Blank keywords give no seeds: setup is still called, but the empty file below shows that Start
  // was not, since a FakeRun would have written a line.
  blank.Data.Keywords = {"   "};
  jobs->Create({}, blank);
  web::Job unwritable = pendingJob("unwritable", now - 4h);
  std::filesystem::create_directories(folder / "unwritable.csv");  // a folder where the file goes
  jobs->Create({}, unwritable);
  CancelScope running;
  std::thread thread([&] {
    try {
      runner->Run(running.context());
    } catch (const Canceled&) {
    }
  });
  // The oldest job is taken last, so once it has left "pending" the other three have had their
  // turn.
  EXPECT_TRUE(test::eventually([&] { return statusOf("unwritable") != web::StatusPending; }));
  running.cancel();
  thread.join();
  EXPECT_THAT(order, ElementsAre("new", "old", "blank"));
  EXPECT_EQ(statusOf("new"), web::StatusOK);
  EXPECT_EQ(statusOf("blank"), web::StatusOK);
  EXPECT_EQ(files::read(folder / "blank.csv"), "");
  EXPECT_EQ(statusOf("unwritable"), web::StatusFailed);
}

TEST_F(WebMode, FailsAJobThatTheEngineStopsAndOneThatAKillLeftWorking) {
  auto runner = New(config(), nullptr, fake(true));
  store()->Create({}, pendingJob("cut", Clock::system().now()));
  CancelScope running;
  std::thread thread([&] {
    try {
      runner->Run(running.context());
    } catch (const Canceled&) {
    }
  });
  EXPECT_TRUE(test::eventually([&] { return started > 0; }));
  EXPECT_EQ(statusOf("cut"), web::StatusWorking);
  running.cancel();
  thread.join();
  EXPECT_EQ(statusOf("cut"), web::StatusFailed);
  EXPECT_EQ(files::read(folder / "cut.csv"), "partial\n");

  web::Job killed = pendingJob("killed", Clock::system().now());
  killed.Status = web::StatusWorking;
  store()->Create({}, killed);
  // Making the runner is enough to fail the leftover job; Run is not called here.
  auto again = New(config(), nullptr, fake());
  EXPECT_EQ(statusOf("killed"), web::StatusFailed);
}

TEST(AllowedSeconds, FollowsTheMaxTimeOrTheSizeOfTheJob) {
  web::JobData data;
  // A negative MaxTime counts as none, so seeds and depth decide.
  data.MaxTime = -1s;
  data.Depth = 10;
  EXPECT_EQ(AllowedSeconds(data, 5), 130);
  data.Depth = 1;
  EXPECT_EQ(AllowedSeconds(data, 1), 120);
  data.Depth = -300;
  EXPECT_EQ(AllowedSeconds(data, 1), 60);
  data.MaxTime = 100s;
  EXPECT_EQ(AllowedSeconds(data, 1), 180);
  data.MaxTime = 1h + 500ms;
  EXPECT_EQ(AllowedSeconds(data, 1), 3600);
  // 876,000 hours are 3,153,600,000 seconds, more than an int of 32 bits holds, so the result
  // stops at the largest int.
  data.MaxTime = std::chrono::hours(24 * 365 * 100);  // what the API lets through
  EXPECT_EQ(AllowedSeconds(data, 1), std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace qm::webrunner
