// The routes of the disk and power status.
#pragma once

#include "app/server/api/handler.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// GET /api/power: {"ac", "battery", "kept_awake", "disk_free_mb"}.
void api_power(core::App& app, Handler& handler);

// POST /api/free-space: {"lists", "freed_bytes"} after deleting the bulky files of finished
// lists.
void api_free_space(core::App& app, Handler& handler);

}  // namespace qm::api
