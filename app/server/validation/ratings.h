// Ratings of finished lists: which job is offered for one, and the upload of the ratings to the
// makers' service as feedback.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/sqlite.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// The time from which finished jobs are offered, `rating_since` of the settings; set to now, and
// saved when the file can be written, on first use.
std::string rating_since(core::App& app);

// The job to offer: done or failed, not rated or dismissed, finished at or after rating_since,
// the latest first. Its id, niche, scope, status, stop_reason and finished_at.
std::optional<sqlite::Row> pending_rating(core::App& app, sqlite::Connection& con);

// GET /api/rating/pending: {"job": the offered job with its `leads`, or null}. Starts an upload
// when ratings wait for one.
json::Object rating_offer(core::App& app);

// POST /api/jobs/<id>/rating: stores one to five stars, a comment (trimmed, at most 2000
// characters) or the dismissal of the offer, and marks a changed rating for sending. Throws
// Refusal (404, 400) before anything is written.
void rate_list(core::App& app, const json::Object& body, std::int64_t job);

// One upload pass: posts every rating not yet delivered to <service>/api/feedback, one request a
// job, and marks those that the service took, or refused for good (400, 403), as delivered, but
// only while the job still holds what was sent. Returns at once while another pass runs, and when
// the service cannot be reached it leaves the rest for a later pass. Database errors reach the
// caller.
void send_ratings(core::App& app);

// Runs send_ratings on a thread of its own.
void start_send_ratings(core::App& app);

}  // namespace qm::validation
