#include "trawl/loop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/error.h"
#include "common/event.h"

namespace qm::trawl {

namespace {

class UnexpectedStatus : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first retry waits 1 s, and each next one twice as long, up to the job's limit.
Duration retryDelay(const IJob& job, int attempt) {
  if (job.GetRetryPolicy() == RetryPolicy::Immediate) return Duration::zero();
  Duration delay = 1s;
  for (int i = 0; i < attempt && delay < job.GetMaxRetryDelay(); ++i) delay *= 2;
  return std::min(delay, std::max(job.GetMaxRetryDelay(), Duration::zero()));
}

std::exception_ptr wrapped(const std::string& suffix) {
  try {
    rethrow_as(message_of(std::current_exception()) + suffix);
  } catch (...) {
    return std::current_exception();
  }
}

bool isBlock(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Blocked&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The pause of the whole run after the site refused it.
class BlockPause {
 public:
  explicit BlockPause(Clock& clock) : clock_(clock) {}

  // Waits until no pause holds; gives the pause's generation, by which a block or success of the
  // attempt that starts now is judged. Throws the context's cause when that ends first.
  std::uint64_t WaitOut(const Context& context) {
    for (;;) {
      Duration left{};
      std::uint64_t generation = 0;
      {
        std::lock_guard lock(mutex_);
        left = until_ - clock_.monotonic();
        generation = generation_;
      }
      if (left <= Duration::zero()) return generation;
      if (!clock_.sleep(context, left)) context.throw_if_done();
    }
  }

  // An attempt that began in `generation` met a block.
  void Refused(std::uint64_t generation, const logging::Logger& log,
               const std::exception_ptr& failure) {
    Duration pause{};
    {
      std::lock_guard lock(mutex_);
      // A pause was set since the attempt began: it met the same refusal.
      if (generation != generation_) return;
      pause = next_;
      next_ = std::min(next_ * 2, MOST_BLOCK_PAUSE);
      until_ = clock_.monotonic() + pause;
      ++generation_;
    }
    log.Warn("the site refuses the run: every worker waits",
             {logging::ErrorField(failure),
              {"duration", json::Value(fmt::format("{}s", to_seconds(pause)))}});
  }

  void Succeeded(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation == generation_) next_ = BLOCK_PAUSE;
  }

 private:
  Clock& clock_;
  std::mutex mutex_;
  Instant until_{};
  Duration next_ = BLOCK_PAUSE;
  std::uint64_t generation_ = 0;
};

}  // namespace

struct Loop::State {
  LoopSettings settings;
  JobProvider& provider;
  Fetcher& fetcher;
  ResultStream& results;
  const logging::Logger& logger;
  Clock& clock;

  std::atomic<std::uint64_t> succeeded{0};
  std::atomic<std::uint64_t> failed{0};
  std::atomic<std::uint64_t> retries{0};
  std::atomic<Instant::rep> lastSuccess{0};
  BlockPause blockPause{clock};

  void worker(const Context& context);
  void runJob(const Context& context, const JobPtr& job);
  void watchActivity(CancelScope& run, std::atomic<bool>& inactive);
};

Loop::Loop(LoopSettings settings, JobProvider& provider, Fetcher& fetcher, ResultStream& results,
           const logging::Logger& logger, Clock& clock)
    : state_(new State{settings, provider, fetcher, results, logger, clock}) {}

Loop::~Loop() = default;

LoopStats Loop::Stats() const {
  return {state_->succeeded.load(), state_->failed.load(), state_->retries.load()};
}

void Loop::Run(const Context& context) {
  State& state = *state_;
  CancelScope run(context);
  std::atomic<bool> inactive{false};
  state.lastSuccess = state.clock.monotonic().time_since_epoch().count();
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < std::max(state.settings.Concurrency, 1); ++i) {
      threads.emplace_back([&state, &run] { state.worker(run.context()); });
    }
    if (state.settings.ExitOnInactivity > Duration::zero()) {
      threads.emplace_back([&state, &run, &inactive] { state.watchActivity(run, inactive); });
    }
  }
  if (inactive) return;
  context.throw_if_done();
  // Not reached: the workers end only with the context.
  run.context().throw_if_done();
}

void Loop::State::watchActivity(CancelScope& run, std::atomic<bool>& inactive) {
  Event ended;
  const std::stop_callback onEnd(run.context().token(), [&ended] { ended.set(); });
  const Duration limit = settings.ExitOnInactivity;
  while (!ended.is_set()) {
    const Instant last{Instant::duration(lastSuccess.load())};
    const Duration idle = clock.monotonic() - last;
    if (idle >= limit) {
      logger.Info("exiting due to inactivity",
                  {{"duration", json::Value(fmt::format("{}s", to_seconds(limit)))}});
      inactive = true;
      run.cancel();
      return;
    }
    clock.wait(ended, limit - idle);
  }
}

void Loop::State::worker(const Context& context) {
  std::unique_ptr<JobStream> stream;
  bool restarting = false;
  while (!context.done()) {
    JobPtr job;
    try {
      if (!stream) {
        stream = provider.Jobs(context);
        if (restarting) logger.Info("restarted job provider");
        restarting = false;
      }
      job = stream->Next(context);
    } catch (const std::exception&) {
      if (context.done()) return;
      logger.Error("error while getting jobs...going to wait a bit",
                   {logging::ErrorField(std::current_exception())});
      stream.reset();
      restarting = true;
      if (!clock.sleep(context, 1s)) return;
      continue;
    }
    if (!job) continue;
    try {
      runJob(context, job);
    } catch (const std::exception&) {
      if (context.done()) return;
      // What the job's attempts do not catch, such as a closed result stream, fails the job.
      ++failed;
      logger.Error("error while processing job", {{"jobid", json::Value(job->GetID())},
                                                  logging::ErrorField(std::current_exception())});
    }
  }
}

void Loop::State::runJob(const Context& context, const JobPtr& job) {
  const logging::Logger log = logger.With({{"jobid", json::Value(job->GetID())}});
  const Instant started = clock.monotonic();
  ProcessResult processed;
  std::uint64_t generation = 0;
  for (int attempt = 0;; ++attempt) {
    generation = blockPause.WaitOut(context);
    Response response;
    try {
      response = fetcher.Fetch(context, *job);
    } catch (const std::exception&) {
      context.throw_if_done();
      response.Error = std::current_exception();
    }
    context.throw_if_done();
    std::exception_ptr failure = response.Error;
    if (!failure && !job->CheckResponse(response)) {
      failure = std::make_exception_ptr(
          UnexpectedStatus(fmt::format("unexpected status code: {}", response.StatusCode)));
    }
    if (!failure) {
      try {
        processed = job->Process(context, response);
      } catch (const std::exception&) {
        context.throw_if_done();
        failure = std::current_exception();
      }
    }
    job->SetResponse(std::move(response));
    if (!failure) break;
    if (isBlock(failure)) blockPause.Refused(generation, log, failure);
    if (attempt >= job->GetMaxRetries()) {
      ++failed;
      log.Error("error while processing job", {{"job", json::Value(job->GetFullURL())},
                                               logging::ErrorField(failure),
                                               {"attempts", json::Value(attempt + 1)}});
      return;
    }
    ++retries;
    log.Warn("retrying job", {logging::ErrorField(failure), {"attempt", json::Value(attempt + 1)}});
    const Duration delay = retryDelay(*job, attempt);
    if (delay > Duration::zero() && !clock.sleep(context, delay)) context.throw_if_done();
  }

  for (JobPtr& child : processed.Children) {
    try {
      provider.Push(context, std::move(child));
    } catch (const std::exception&) {
      context.throw_if_done();
      ++failed;
      log.Error("error while finishing job",
                {logging::ErrorField(wrapped(": while pushing jobs"))});
      return;
    }
  }
  if (processed.Data && job->UseInResults()) results.send(Result{job, processed.Data}, context);
  ++succeeded;
  blockPause.Succeeded(generation);
  lastSuccess = clock.monotonic().time_since_epoch().count();
  log.Debug(
      "job finished",
      {{"duration", json::Value(fmt::format("{:.3f}s", to_seconds(clock.monotonic() - started)))}});
}

}  // namespace qm::trawl
