// Turning validation on for scraped jobs, whose leads are classified in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::core {
struct App;
}

namespace qm::validation {

// Turns validation on for each job that exists and gives it its list, in one transaction, then
// wakes the validator. Returns the number of ids given.
std::size_t validate_lists(core::App& app, const std::vector<std::int64_t>& jobs);

// The ids of every job whose validation is off.
std::vector<std::int64_t> unvalidated_jobs(core::App& app);

}  // namespace qm::validation
