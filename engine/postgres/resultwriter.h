// The result writer of the database mode: every place as one jsonb document in the table
// results, 50 to an INSERT in one transaction.
//
// A batch is saved when it holds 50 places, when a place arrives a save interval or more after
// the last save, and when the stream closes. When the run is cancelled, or a result that is no
// place arrives, the batch in hand is saved first, under a deadline of its own that covers the
// reconnecting below; what could not be saved is logged with its count. NUL characters are
// removed from every text of a place; should the server still refuse one (SQLSTATE 22P05), the
// batch is saved row by row and only the refused rows are skipped, each with a warning. A batch
// whose connection is lost, as when the server restarts, is saved again on a new connection for
// up to a minute. Inserts end with ON CONFLICT DO NOTHING, so the table's unique index drops
// repeated places, also those of a save that reached the server before its connection was lost.
#pragma once

#include <memory>

#include "common/clock.h"
#include "engine/postgres/pg.h"
#include "trawl/logging/logger.h"
#include "trawl/writer.h"

namespace qm::postgres {

struct ResultWriterSettings {
  Duration SaveInterval{};                  // 0: 60 seconds
  qm::Clock* Clock = &qm::Clock::system();  // for the interval, the reconnecting and its bound
  std::shared_ptr<trawl::logging::Logger> Logger;  // absent: JSON lines on standard output
};

std::shared_ptr<trawl::ResultWriter> NewResultWriter(std::shared_ptr<Pool> pool,
                                                     ResultWriterSettings settings = {});

// Whether the error is, or wraps, the server's refusal of a NUL character in jsonb.
bool isJSONBNULByteError(const std::exception_ptr& error);

}  // namespace qm::postgres
