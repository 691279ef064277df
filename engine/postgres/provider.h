// The job queue of the database mode: the table gmaps_jobs, shared by every engine of a cluster.
//
// Push inserts a job as a "new" row (a repeated id is ignored). The first Jobs call starts one
// fetch loop, which claims up to 10 "new" rows at a time (lowest priority first, then oldest),
// marks them "queued" in the same statement, and hands them to the workers through a buffer of
// 20; concurrent consumers never claim the same row. An idle loop polls every 50 ms, growing to
// every 300 ms.
//
// A push whose connection is lost, as when the server restarts, is tried again on a new one for
// up to a minute. A row that cannot be decoded is reported in the log and skipped; the rest of its
// claim goes on.
// A database error ends the loop and is thrown by the workers' streams; the next Jobs call starts
// a new loop. Release gives the rows that this process claimed and did not finish back to "new":
// those still buffered and those that a worker had taken and not finished, which is a job until
// the worker asks for its next one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/postgres/pg.h"
#include "trawl/logging/logger.h"
#include "trawl/provider.h"

namespace qm::postgres {

struct ProviderSettings {
  int BatchSize = 10;
  std::shared_ptr<trawl::logging::Logger> Logger;  // absent: JSON lines on standard error
};
using ProviderOption = std::function<void(ProviderSettings&)>;
ProviderOption WithBatchSize(int size);
ProviderOption WithLogger(std::shared_ptr<trawl::logging::Logger> logger);

class Provider : public trawl::JobProvider {
 public:
  ~Provider() override = default;
  // Puts the claimed and unfinished rows back to "new". Call it once the workers have stopped;
  // it has its own short deadline, so that a run that ended still gives its rows back. Returns
  // how many rows it gave back.
  virtual long Release() = 0;
};

std::shared_ptr<Provider> NewProvider(std::shared_ptr<Pool> pool,
                                      const std::vector<ProviderOption>& options = {});

}  // namespace qm::postgres
