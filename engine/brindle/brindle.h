// The Brindle export: a result writer that sends every place to the Brindle lead database as a
// lead, in bulk requests of up to 100.
//
// A batch is sent when it holds 100 leads, or when a place arrives 60 seconds or more after the
// last save, and what is left when the stream closes, with all the client's retries. When the run
// is cancelled, or a result that is no place arrives, the batch in hand is sent first, under a
// deadline of its own that covers those retries, and then the writer ends; leads that could not
// be sent are reported with their count. A place without a title cannot be a lead: it is skipped
// with a line on standard output. Leads that the service refuses inside a bulk reply are printed
// and not sent again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "brindle/client.h"
#include "common/clock.h"
#include "engine/exiter/exiter.h"
#include "engine/listing/entry.h"
#include "trawl/writer.h"

namespace qm::brindlewriter {

// An empty key is replaced by BRINDLE_API_KEY; throws std::invalid_argument when that is empty
// too.
// With `exitMonitor`, each place counts as completed once the writer holds it, so that a run
// that ends on completion does not end before its last place reached the writer.
std::shared_ptr<trawl::ResultWriter> New(std::string apiKey,
                                         std::vector<brindle::ClientOption> clientOptions = {},
                                         Clock& clock = Clock::system(),
                                         std::shared_ptr<exiter::Exiter> exitMonitor = nullptr);

// Throws std::invalid_argument "entry is nil" or "entry title is empty".
brindle::Lead convertToLead(const listing::Entry* entry);

}  // namespace qm::brindlewriter
