// The routes of the self-updater.
#pragma once

#include "app/server/api/handler.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// GET /api/update: the updater's check, fresh from the service with ?force=1 (exactly that), and
// `running`, whether a scrape runs.
void api_update(core::App& app, Handler& handler);

// POST /api/update/install: refused with 409 while a scrape runs unless `force` is set; otherwise
// starts an installation in the background and answers {"ok": true} at once.
void api_update_install(core::App& app, Handler& handler);

}  // namespace qm::api
