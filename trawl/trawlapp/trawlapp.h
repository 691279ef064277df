// The framework application: one scraping run from a configuration.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "common/context.h"
#include "trawl/job.h"
#include "trawl/loop.h"
#include "trawl/trawlapp/config.h"

namespace qm::trawl::trawlapp {

class TrawlApp {
 public:
  // Keeps the configuration; nothing is built or started yet.
  explicit TrawlApp(Config config);
  TrawlApp(const TrawlApp&) = delete;
  TrawlApp& operator=(const TrawlApp&) = delete;
  ~TrawlApp();

  // Builds the fetcher and the loop (the configured provider, or the in-memory queue), starts
  // every result writer, the loop and the pushing of `seeds`, and returns once all of them ended;
  // every browser and driver it started is closed by then.
  //
  // Returns normally when the run ended for lack of activity. Throws the cause of `context` when
  // that ended (Canceled, DeadlineExceeded, or the cause its owner gave), and otherwise the first
  // error of a writer, of the seeding or of the loop; a writer's error also ends the run. Call it
  // once, from one thread.
  void Start(const Context& context, std::vector<JobPtr> seeds);

  // Ends the run as a lack of activity ends it: the jobs stop, the writers save what they hold
  // under the caller's context, which stays alive, and Start returns normally. For a run that is
  // done (its owner watches for that); any thread may call it, also before Start.
  void Stop();

  // Closes what outlives a run (none of the fetchers keeps anything); always succeeds.
  void Close();

  // The counts of the jobs of the last Start, once it returned or threw; zero before.
  LoopStats Stats() const { return stats_; }

 private:
  Config config_;
  std::mutex stopMutex_;
  bool stopped_ = false;
  CancelScope* running_ = nullptr;  // the jobs' scope while Start runs
  LoopStats stats_;
};

std::unique_ptr<TrawlApp> NewTrawlCoreApp(Config config);

}  // namespace qm::trawl::trawlapp
