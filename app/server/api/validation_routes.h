// The routes of phone-list validation: lists, their views, exports and deletion, validation of
// scraped jobs, single checks, the number database and rating offers. Each answers once.
#pragma once

#include <cstdint>
#include <vector>

#include "app/server/api/handler.h"

namespace qm::core {
struct App;
}

namespace qm::api {

// POST /api/validations.
void api_validation_create(core::App& app, Handler& handler);
// GET /api/validations.
void api_validations(core::App& app, Handler& handler);
// GET /api/validations/<id>.
void api_validation_detail(core::App& app, Handler& handler, std::int64_t id);
// GET /api/validations/<id>/export.
void api_validation_export(core::App& app, Handler& handler, std::int64_t id);
// POST /api/validations/<id>/delete.
void api_validation_delete(core::App& app, Handler& handler, std::int64_t id);
// POST /api/jobs/<id>/validate and, with the ids of every job not validated, /api/validate-all.
void api_validate_lists(core::App& app, Handler& handler, const std::vector<std::int64_t>& jobs);
void api_validate_all(core::App& app, Handler& handler);

// POST /api/check.
void api_check(core::App& app, Handler& handler);

// GET /api/numberdb: the status at most a second old, with `rate`.
void api_numberdb(core::App& app, Handler& handler);
// POST /api/numberdb/sync: starts a sync, even inside the back-off; 400 when offline.
void api_numberdb_sync(core::App& app, Handler& handler);

// GET /api/rating/pending.
void api_rating_pending(core::App& app, Handler& handler);
// POST /api/jobs/<id>/rating: one to five stars and a comment for a finished list, or the
// dismissal of the offer to rate it.
void api_rating(core::App& app, Handler& handler, std::int64_t job);

}  // namespace qm::api
