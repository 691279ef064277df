/*
 * Stores scraped entries as JSON rows in the results table. Run leaves the gathering of batches to
 * batches::Run, whose save callback goes through saveReconnecting to batchSave: one INSERT of many
 * rows inside a transaction. When the server refuses that batch for a NUL escape, the rows are
 * inserted one at a time and the refused ones are logged and skipped. Other errors propagate, and
 * a lost connection makes saveReconnecting start the whole batch again.
 */
#include "engine/postgres/resultwriter.h"

#include <fmt/core.h>
#include <unistd.h>

#include "common/error.h"
#include "common/text.h"
#include "engine/internal/batches/batches.h"
#include "engine/internal/jsonbsanitize/jsonbsanitize.h"
#include "engine/listing/entry.h"

namespace qm::postgres {
namespace {

constexpr std::size_t BATCH_SIZE = 50;
constexpr Duration DEFAULT_SAVE_INTERVAL = 60s;
// How long the last save may take once the engine is stopped by a signal: the minute for which a
// lost connection is tried again, and the insert itself.
constexpr Duration LAST_SAVE_DEADLINE = 75s;

// The JSON form of a place, without NUL characters.
std::string marshalEntry(listing::Entry& entry) {
  // The strip changes the caller's entry in place; jsonb cannot hold a NUL, and a second pass on a
  // retry finds nothing left to remove.
  jsonbsanitize::StripNULFromEntry(&entry);
  return json::write(entry.MarshalJSON(), json::COMPACT);
}

class PgResultWriter final : public trawl::ResultWriter {
 public:
  PgResultWriter(std::shared_ptr<Pool> pool, ResultWriterSettings settings)
      : pool_(std::move(pool)), settings_(std::move(settings)) {
    if (settings_.SaveInterval == Duration::zero()) settings_.SaveInterval = DEFAULT_SAVE_INTERVAL;
    if (!settings_.Logger)
      settings_.Logger = std::make_shared<trawl::logging::Logger>(STDOUT_FILENO);
  }

  void Run(const Context& context, trawl::ResultStream& results) override {
    batches::Run<listing::Entry>(
        context, results,
        {.Size = BATCH_SIZE,
         .Interval = settings_.SaveInterval,
         .LastSaveDeadline = LAST_SAVE_DEADLINE,
         .Clock = settings_.Clock,
         .DeadlineClock = settings_.Clock},
        {.Take = [](const listing::Entry& entry) { return std::optional(entry); },
         .Save = [this](const Context& save,
                        std::vector<listing::Entry>& batch) { saveReconnecting(save, batch); },
         .LastSaveFailed =
             [this](std::size_t count, const std::exception_ptr& error) {
               settings_.Logger->Error(
                   "could not save the last results",
                   {{"count", json::Value(count)}, trawl::logging::ErrorField(error)});
             }});
  }

 private:
  void saveReconnecting(const Context& context, std::vector<listing::Entry>& batch) {
    WhileReconnecting(
        context, *settings_.Clock, [&] { batchSave(context, batch); },
        [&](const std::exception_ptr& failure) {
          settings_.Logger->Warn(
              "the database cannot be reached: saving the results again",
              {{"count", json::Value(batch.size())}, trawl::logging::ErrorField(failure)});
        });
  }

  void batchSave(const Context& context, std::vector<listing::Entry>& batch) {
    // Without rows the statement would have an empty VALUES list, which is a syntax error.
    if (batch.empty()) return;
    std::vector<Param> params;
    std::string sql = "INSERT INTO results (data) VALUES ";
    for (std::size_t i = 0; i < batch.size(); ++i) {
      params.push_back(Param::Text(marshalEntry(batch[i])));
      // Placeholders count from 1: three entries give ($1), ($2), ($3), matching the order of
      // params.
      sql += fmt::format("{}(${})", i == 0 ? "" : ", ", i + 1);
    }
    sql += " ON CONFLICT DO NOTHING";
    // A transaction belongs to one connection, so BEGIN, the insert and COMMIT must share a lease;
    // separate calls of the pool's Exec could land on different ones.
    Pool::Lease connection = pool_->Acquire(context);
    connection->Exec(context, "BEGIN");
    try {
      connection->Exec(context, sql, params);
      connection->Exec(context, "COMMIT");
      return;
    } catch (const std::exception&) {
      const std::exception_ptr error = std::current_exception();
      try {
        // A failed statement leaves the transaction aborted, and the server refuses further work
        // on that connection until it is rolled back.
        connection->Exec(context, "ROLLBACK");
      } catch (const std::exception&) {
        // The connection is dropped, and with it the transaction.
      }
      // By now the inner handler is over, so this rethrows the error of the insert or COMMIT and
      // not one from ROLLBACK.
      if (!isJSONBNULByteError(error)) throw;
    }
    saveRowsOneByOne(context, batch);
  }

  void saveRowsOneByOne(const Context& context, std::vector<listing::Entry>& batch) {
    std::size_t skipped = 0;
    for (listing::Entry& entry : batch) {
      try {
        // Each insert commits by itself, so a refused row does not undo its neighbours.
        pool_->Exec(context, "INSERT INTO results (data) VALUES ($1) ON CONFLICT DO NOTHING",
                    {Param::Text(marshalEntry(entry))});
      } catch (const std::exception&) {
        if (!isJSONBNULByteError(std::current_exception())) throw;
        ++skipped;
        settings_.Logger->Warn("skipping invalid result row during database insert",
                               {{"id", json::Value(entry.ID)},
                                {"title", json::Value(entry.Title)},
                                trawl::logging::ErrorField(std::current_exception())});
      }
    }
    if (skipped > 0) {
      settings_.Logger->Warn("skipped result rows due to invalid jsonb payload",
                             {{"count", json::Value(skipped)}});
    }
  }

  const std::shared_ptr<Pool> pool_;
  ResultWriterSettings settings_;
};

}  // namespace

bool isJSONBNULByteError(const std::exception_ptr& error) {
  // A null cause ends the recursion below here.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const PgError& pg) {
    // The code alone covers other untranslatable characters as well, so message and detail must
    // match too; lower-casing makes the comparison ignore case.
    return pg.Code == "22P05" &&
           text::lower(pg.Message).find("unsupported unicode escape sequence") !=
               std::string::npos &&
           text::lower(pg.Detail).find("cannot be converted to text") != std::string::npos;
  } catch (const std::exception& other) {
    return isJSONBNULByteError(cause_of(other));
  }
}

std::shared_ptr<trawl::ResultWriter> NewResultWriter(std::shared_ptr<Pool> pool,
                                                     ResultWriterSettings settings) {
  return std::make_shared<PgResultWriter>(std::move(pool), std::move(settings));
}

}  // namespace qm::postgres
