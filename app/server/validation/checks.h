// Single-number checks and their short history in the table `checks`.
#pragma once

#include "common/json.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// POST /api/check: the classification of `number` (trimmed, at most 64 characters) in `country`,
// with its raw text, label and place note. An answer that is not pending is kept, one a text and
// the newest 50 in all. Refusal 400 for an empty number.
json::Object check_number(core::App& app, const json::Object& body);

}  // namespace qm::validation
