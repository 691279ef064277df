// Creating pasted and uploaded validation lists: the list and all its numbers, and an upload's
// text, come into being in one transaction that holds db_lock, or nothing does.
#pragma once

#include <cstddef>
#include <filesystem>

#include "app/server/validation/refusal.h"
#include "common/json.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// The most raw numbers that one list may hold.
inline constexpr std::size_t MAX_BULK = 200'000;

// The folder of the stored uploads, <id>.csv.
std::filesystem::path validations_dir(const core::App& app);

// POST /api/validations: the list and all its numbers, and for a CSV upload its text, come into
// being in one transaction, or nothing does (Refusal). Wakes the validator. Returns {"id",
// "total", "phone_col", "eta_s"}.
json::Object create_list(core::App& app, const json::Object& body);

}  // namespace qm::validation
