/*
 * Hands rows of gmaps_jobs to workers as jobs and tracks which ids this process has yet to finish.
 * A background thread claims a batch, records its ids in buffered_, and sends the decoded jobs
 * through a bounded channel that the streams share. A stream moves an id to inFlight_ on delivery
 * and drops it when its worker asks again. Release stops the threads first, then resets the rows
 * left in the two sets. One mutex guards those sets and the list of loops.
 */
#include "engine/postgres/provider.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/core.h>

#include "common/channel.h"
#include "common/clock.h"
#include "engine/postgres/payload.h"

namespace qm::postgres {
namespace {

constexpr Duration FIRST_WAIT = 50ms;
constexpr Duration LONGEST_WAIT = 300ms;
constexpr Duration RELEASE_DEADLINE = 10s;

// The rows are found through the partial index of waiting rows and updated by their physical
// address, so that the claim costs the same however many finished rows the table holds.
const std::string CLAIM =
    "WITH claimed AS ("
    " UPDATE gmaps_jobs SET status = $1 WHERE ctid = ANY(ARRAY("
    "  SELECT ctid FROM gmaps_jobs WHERE status = $2"
    "  ORDER BY priority ASC, created_at ASC FOR UPDATE SKIP LOCKED LIMIT $3))"
    " RETURNING *)"
    " SELECT id, payload_type, payload FROM claimed ORDER BY priority ASC, created_at ASC";

const std::string INSERT =
    "INSERT INTO gmaps_jobs (id, priority, payload_type, payload, created_at, status)"
    " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING";

// The status test leaves alone a row that is no longer queued, so the affected count can be
// smaller than the number of ids passed.
const std::string RELEASE =
    "UPDATE gmaps_jobs SET status = 'new' WHERE status = 'queued' AND id = ANY($1::text[])";

// Example: 1,500,000 microseconds after the epoch give 1 second and a remainder of 500,000, hence
// "1970-01-01 00:00:01.500000+00". The zero padding matters: without it a remainder of 5,000 would
// read as half a second.
std::string utcTimestamp(WallTime time) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(micros.count() / 1'000'000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:%Y-%m-%d %H:%M:%S}.{:06}+00", parts, micros.count() % 1'000'000);
}

// A text[] literal: every element quoted, so that no id can change the array's shape.
std::string textArray(const std::set<std::string>& values) {
  std::string literal = "{";
  for (const std::string& value : values) {
    // A length of 1 means that only the opening brace is there. The ids a and b"c give
    // {"a","b\"c"}, and an empty set gives {}.
    if (literal.size() > 1) literal += ',';
    literal += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  return literal + "}";
}

struct Claimed {
  std::string ID;
  trawl::JobPtr Job;
};

class PgProvider;

// One fetch loop and the buffer that it fills.
struct Loop {
  // The scope derives from the context of the Jobs call that started the loop, so the loop ends
  // with that context or when stopLoops cancels it.
  explicit Loop(const Context& context, std::size_t capacity) : scope(context), jobs(capacity) {}

  CancelScope scope;
  Channel<Claimed> jobs;
  std::mutex mutex;
  std::exception_ptr error;
  std::atomic<bool> stopped = false;
  std::thread thread;
};

class PgProvider final : public Provider, public std::enable_shared_from_this<PgProvider> {
 public:
  PgProvider(std::shared_ptr<Pool> pool, ProviderSettings settings)
      : pool_(std::move(pool)), settings_(std::move(settings)) {
    if (!settings_.Logger) settings_.Logger = std::make_shared<trawl::logging::Logger>();
  }

  // The thread works on a raw pointer to this object, so it must be joined before the members go.
  ~PgProvider() override { stopLoops(); }

  std::unique_ptr<trawl::JobStream> Jobs(const Context& context) override;

  void Push(const Context& context, trawl::JobPtr job) override {
    const Payload payload = EncodeJob(*job);
    const std::vector<Param> row{Param::Text(job->GetID()),
                                 Param::Text(std::to_string(job->GetPriority())),
                                 Param::Text(payload.Type),
                                 Param::Bytes(payload.Bytes),
                                 Param::Text(utcTimestamp(Clock::system().now())),
                                 Param::Text("new")};
    // A lost job would leave its places unscraped; a repeated insert is ignored.
    WhileReconnecting(
        context, Clock::system(), [&] { pool_->Exec(context, INSERT, row); },
        [&](const std::exception_ptr& failure) {
          settings_.Logger->Warn(
              "the database cannot be reached: pushing the job again",
              {{"id", json::Value(job->GetID())}, trawl::logging::ErrorField(failure)});
        });
  }

  long Release() override {
    // Joining first settles buffered_: a claim under way still adds its ids, and no old loop is
    // left to add any after the sets are read.
    stopLoops();
    std::set<std::string> unfinished;
    {
      std::lock_guard lock(mutex_);
      unfinished.insert(buffered_.begin(), buffered_.end());
      unfinished.insert(inFlight_.begin(), inFlight_.end());
      buffered_.clear();
      inFlight_.clear();
    }
    if (unfinished.empty()) return 0;
    CancelScope deadline(Context{}, RELEASE_DEADLINE, Clock::system());
    return pool_->Exec(deadline.context(), RELEASE, {Param::Text(textArray(unfinished))})
        .Affected();
  }

  // A worker took the job.
  void taken(const std::string& id) {
    std::lock_guard lock(mutex_);
    buffered_.erase(id);
    inFlight_.insert(id);
  }

  // The worker that took it asked for its next job.
  void finished(const std::string& id) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(id);
  }

 private:
  void fetch(Loop& loop);

  void stopLoops() {
    std::vector<std::shared_ptr<Loop>> loops;
    {
      // The loops are joined outside the lock because fetch takes mutex_ to record a claim;
      // joining with it held could leave both threads waiting for each other.
      std::lock_guard lock(mutex_);
      loops.swap(loops_);
      current_.reset();
    }
    for (const std::shared_ptr<Loop>& loop : loops) {
      // Cancelling does not interrupt a claim in progress, so the join can last until that claim's
      // own deadline.
      loop->scope.cancel();
      if (loop->thread.joinable()) loop->thread.join();
    }
  }

  const std::shared_ptr<Pool> pool_;
  ProviderSettings settings_;
  std::mutex mutex_;
  std::shared_ptr<Loop> current_;
  std::vector<std::shared_ptr<Loop>> loops_;  // every loop started, to be joined
  std::set<std::string> buffered_;
  std::multiset<std::string> inFlight_;
};

class Stream final : public trawl::JobStream {
 public:
  Stream(std::shared_ptr<PgProvider> provider, std::shared_ptr<Loop> loop)
      : provider_(std::move(provider)), loop_(std::move(loop)) {}

  // A job that its worker did not finish stays in flight, to be given back by Release.
  ~Stream() override = default;

  trawl::JobPtr Next(const Context& context) override {
    // Asking again is the only sign that the previous job is done. current_ is cleared at once, so
    // that a Next that then throws does not report it twice.
    if (!current_.empty()) {
      provider_->finished(current_);
      current_.clear();
    }
    for (;;) {
      std::optional<Claimed> claimed = loop_->jobs.receive(context);
      // The error that ended the loop takes precedence over the caller's own cancellation; the
      // last throw covers a loop that was stopped without either.
      if (!claimed) {
        std::lock_guard lock(loop_->mutex);
        if (loop_->error) std::rethrow_exception(loop_->error);
        context.throw_if_done();
        throw std::runtime_error("the job queue stopped");
      }
      if (!claimed->Job || claimed->ID.empty()) continue;
      provider_->taken(claimed->ID);
      current_ = claimed->ID;
      return claimed->Job;
    }
  }

 private:
  const std::shared_ptr<PgProvider> provider_;
  const std::shared_ptr<Loop> loop_;
  std::string current_;
};

std::unique_ptr<trawl::JobStream> PgProvider::Jobs(const Context& context) {
  std::lock_guard lock(mutex_);
  // Calls share the running loop and its buffer; a fresh one starts only if there is none or the
  // last has stopped. The context of a later call does not govern a loop already running.
  if (!current_ || current_->stopped) {
    // A loop that stopped is past its last use of the provider; joining it here keeps a long
    // outage, which starts a loop a second, from piling up threads that nobody joins.
    std::erase_if(loops_, [](const std::shared_ptr<Loop>& loop) {
      if (!loop->stopped) return false;
      loop->thread.join();
      return true;
    });
    auto loop = std::make_shared<Loop>(context, 2 * static_cast<std::size_t>(settings_.BatchSize));
    loop->thread = std::thread([this, raw = loop.get()] { fetch(*raw); });
    loops_.push_back(loop);
    current_ = std::move(loop);
  }
  return std::make_unique<Stream>(shared_from_this(), current_);
}

void PgProvider::fetch(Loop& loop) {
  const Context& context = loop.scope.context();
  Duration wait = FIRST_WAIT;
  try {
    while (!context.done()) {
      std::vector<Claimed> claimed;
      {
        // A claim that the server committed must reach `buffered_`, or a stop that comes in the
        // middle of it would leave its rows "queued" for good: it runs under its own deadline.
        CancelScope deadline(Context{}, RELEASE_DEADLINE, Clock::system());
        Result rows = pool_->Exec(deadline.context(), CLAIM,
                                  {Param::Text("queued"), Param::Text("new"),
                                   Param::Text(std::to_string(settings_.BatchSize))},
                                  true);
        for (int row = 0; row < rows.Rows(); ++row) {
          std::string id(rows.Value(row, 0));
          const std::string_view type = rows.Value(row, 1);
          try {
            claimed.push_back({id, DecodeJob(type, rows.Value(row, 2))});
          } catch (const std::exception& error) {
            // The row keeps its "queued" status and its id never enters buffered_, so neither a
            // later claim nor Release takes it up again.
            settings_.Logger->Error("skipping a queued job that cannot be decoded",
                                    {{"id", json::Value(id)},
                                     {"payload_type", json::Value(std::string(type))},
                                     {"error", json::Value(error.what())}});
          }
        }
      }
      if (claimed.empty()) {
        if (!Clock::system().sleep(context, wait)) break;
        // Empty claims wait 50, 100, 200 and then 300 ms, as 2 * 200 is cut to the limit.
        wait = std::min(2 * wait, LONGEST_WAIT);
        continue;
      }
      {
        // Ids are recorded before any job is sent. The other way round, a worker could take a job
        // first, and the late insert would leave its id in buffered_ for Release to give back even
        // when finished.
        std::lock_guard lock(mutex_);
        for (const Claimed& job : claimed) {
          if (!job.ID.empty()) buffered_.insert(job.ID);
        }
      }
      for (Claimed& job : claimed) loop.jobs.send(std::move(job), context);
    }
  } catch (const std::exception&) {
    if (!context.done()) {
      std::lock_guard lock(loop.mutex);
      loop.error = std::current_exception();
    }
  }
  // The order matters: closing wakes the streams, and a worker that reacts by calling Jobs must
  // already find stopped set, or it would get this ended loop again.
  loop.stopped = true;
  loop.jobs.close();
}

}  // namespace

ProviderOption WithBatchSize(int size) {
  return [size](ProviderSettings& settings) { settings.BatchSize = size; };
}

ProviderOption WithLogger(std::shared_ptr<trawl::logging::Logger> logger) {
  return [logger = std::move(logger)](ProviderSettings& settings) { settings.Logger = logger; };
}

std::shared_ptr<Provider> NewProvider(std::shared_ptr<Pool> pool,
                                      const std::vector<ProviderOption>& options) {
  ProviderSettings settings;
  // Options run in order, so the last one to set a field wins.
  for (const ProviderOption& option : options) option(settings);
  return std::make_shared<PgProvider>(std::move(pool), std::move(settings));
}

}  // namespace qm::postgres
