// The queued form of the Maps jobs: each job record on its own, as CBOR (a map of its fields,
// empty fields left out), so that every row decodes alone. The services that a run attaches to
// jobs (deduper, exit monitor, completion tracker) are not carried.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "trawl/job.h"

namespace qm::postgres {

struct Payload {
  std::string Type;  // "search", "place" or "email"
  std::string Bytes;
};

// Throws std::invalid_argument "invalid job type <type>" for a job of another kind.
Payload EncodeJob(const trawl::IJob& job);

// Throws std::invalid_argument: "invalid payload type: <type>", or "failed to decode <kind>
// job: <why>".
trawl::JobPtr DecodeJob(std::string_view type, std::string_view bytes);

// CBOR of a JSON value, and back. Decoding takes definite lengths only, and never allocates
// more than the input's size makes room for.
std::string ToCBOR(const json::Value& value);
json::Value FromCBOR(std::string_view bytes);

}  // namespace qm::postgres
