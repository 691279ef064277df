// Deleting a pasted or uploaded validation list.
#pragma once

#include <cstdint>

namespace qm::core {
struct App;
}

namespace qm::validation {

// POST /api/validations/<id>/delete: the numbers, the row (unless a scraped job's list) and the
// stored upload. An unknown id changes nothing.
void delete_list(core::App& app, std::int64_t id);

}  // namespace qm::validation
