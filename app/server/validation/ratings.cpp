/*
 * Stores what the user says about a finished job in its jobs row and uploads it from there.
 * rating_sent carries the state: rate_list sets it to 0 with each change, and send_ratings sets it
 * to 1 once the service has answered for exactly those values. rating_offer picks the job to ask
 * about and also restarts uploads that are still waiting, so a failed pass is retried the next
 * time an offer is fetched. db_lock guards the offer and the storing, rating_send_lock the upload
 * pass.
 */
#include "app/server/validation/ratings.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/say.h"
#include "app/server/core/settings.h"
#include "app/server/validation/refusal.h"
#include "common/error.h"
#include "common/http_client.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::validation {
namespace {

constexpr Duration FEEDBACK_TIMEOUT = 15s;
constexpr std::size_t ERROR_LENGTH = 300;
constexpr std::size_t RATING_TEXT_LENGTH = 2000;

// An empty string counts as missing, so a rating_since that was blanked in the settings is set
// anew.
bool unset(const json::Value& value) { return value.is_null() || json::to_text(value).empty(); }

// What was sent for one job, so that the mark finds out whether the row still holds it.
struct Sent {
  std::int64_t job;
  std::int64_t stars;
  std::string text;
};

// The service gets id and creation time joined as the job's reference, for example "7:2025-01-01
// 10:00:00". The leads are counted at the time of sending, not when the rating was given.
json::Object feedback_of(sqlite::Connection& con, const sqlite::Row& job) {
  return {
      {"job_ref", std::to_string(job["id"].integer()) + ":" + job["created_at"].text()},
      {"stars", job["rating"].integer()},
      {"text", job["rating_text"].text()},
      {"niche", job["niche"].text()},
      {"scope", job["scope"].text()},
      {"country", job["country"].text()},
      {"job_status", job["status"].text()},
      {"stop_reason", job["stop_reason"].text()},
      {"leads", con.scalar("SELECT COUNT(*) FROM leads WHERE job_id=?", job["id"]).integer()},
      {"run_seconds", job["run_seconds"].integer()},
      {"error", std::string(utf8::head(job["error"].text(), ERROR_LENGTH))},
      {"app_version", core::APP_VERSION},
      {"os", "mac"},
  };
}

// Delivered: the service took it, or refused it for good.
bool delivered(const http::Response& response) {
  // These two count as delivered whatever the body says, or the same rating would be posted again
  // in each pass. For other statuses the body's "ok" decides, and a body that is not JSON means
  // not delivered.
  if (response.status == 400 || response.status == 403) return true;
  try {
    return json::is_set(json::member(json::parse(response.body), "ok"));
  } catch (const json::ParseError&) {
    return false;
  }
}

}  // namespace

std::string rating_since(core::App& app) {
  const json::Object settings = core::load_settings(app);
  const json::Value& stored = json::member(settings, "rating_since");
  if (!unset(stored)) return json::to_text(stored);
  std::string since = core::now(app.clock);
  try {
    core::update_settings(app, [&](json::Object& written) {
      // Another writer may have set it meanwhile; its time stands.
      const json::Value& current = json::member(written, "rating_since");
      if (unset(current)) {
        written["rating_since"] = since;
      } else {
        since = json::to_text(current);
      }
    });
  } catch (const std::system_error&) {
    // Not kept: the next call takes the time anew.
  }
  return since;
}

// finished_at is compared as text with rating_since, and an equal time qualifies. A job whose
// finished_at is NULL fails the comparison and is not offered.
std::optional<sqlite::Row> pending_rating(core::App& app, sqlite::Connection& con) {
  return con.first(
      "SELECT id, niche, scope, status, stop_reason, finished_at FROM jobs WHERE status IN "
      "('done','failed') AND rating IS NULL AND COALESCE(rating_state,'')='' AND finished_at>=? "
      "ORDER BY finished_at DESC LIMIT 1",
      rating_since(app));
}

json::Object rating_offer(core::App& app) {
  json::Value job;
  std::int64_t unsent = 0;
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    if (const std::optional<sqlite::Row> offered = pending_rating(app, con)) {
      json::Object out = offered->to_json();
      out["leads"] =
          con.scalar("SELECT COUNT(*) FROM leads WHERE job_id=?", (*offered)["id"]).integer();
      job = std::move(out);
    }
    unsent = con.scalar("SELECT COUNT(*) FROM jobs WHERE rating IS NOT NULL AND rating_sent=0")
                 .integer();
  }
  // Started after the block has ended, so the lock and the connection are released before the
  // upload begins.
  if (unsent > 0) start_send_ratings(app);
  return {{"job", std::move(job)}};
}

// A dismissal takes precedence over stars and text in the same body. Stars and comment may come
// together or one at a time, but a comment alone needs a rating already stored. Every refusal is
// thrown before the first UPDATE, and the single commit at the end covers both statements.
void rate_list(core::App& app, const json::Object& body, std::int64_t job) {
  const json::Value& stars = json::member(body, "stars");
  const json::Value& text = json::member(body, "text");
  const std::string comment(
      utf8::head(text::trim(json::is_set(text) ? json::to_text(text) : ""), RATING_TEXT_LENGTH));

  const std::lock_guard lock(app.db_lock);
  sqlite::Connection connection = core::db(app);
  const std::optional<sqlite::Row> row =
      connection.first("SELECT id, rating FROM jobs WHERE id=?", job);
  if (!row) throw Refusal(404, "list not found");
  if (json::is_set(json::member(body, "dismiss"))) {
    // A rated list stays rated.
    connection.execute("UPDATE jobs SET rating_state='dismissed' WHERE id=? AND rating IS NULL",
                       job);
  } else {
    if (!stars.is_null()) {
      // A whole JSON number; true is no number of stars.
      const bool whole = stars.is_int64() || stars.is_uint64();
      // 1 and 5 pass; 0, 6, 4.5 and true are refused.
      const std::optional<std::int64_t> count = whole ? core::to_integer(stars) : std::nullopt;
      if (!count || *count < 1 || *count > 5) throw Refusal(400, "stars must be 1-5");
      connection.execute("UPDATE jobs SET rating=?, rating_state='rated', rating_sent=0 WHERE id=?",
                         *count, job);
    } else if ((*row)["rating"].is_null()) {
      throw Refusal(400, "pick the stars first");
    }
    // An empty comment leaves the stored one as it is, so new stars alone do not erase earlier
    // text.
    if (!comment.empty()) {
      connection.execute("UPDATE jobs SET rating_text=?, rating_sent=0 WHERE id=?", comment, job);
    }
  }
  connection.commit();
}

void send_ratings(core::App& app) {
  // A second pass would read the same unsent rows and post them twice, so it gives up instead of
  // waiting; what it would have sent keeps rating_sent=0.
  const std::unique_lock pass(app.rating_send_lock, std::try_to_lock);
  if (!pass.owns_lock()) return;
  if (!app.service_url.starts_with("http")) return;
  std::string url = app.service_url;
  while (url.ends_with('/')) url.pop_back();
  url += "/api/feedback";

  // db_lock is not held here: each post may take up to 15 seconds, and rate_list can store a
  // change in the meantime.
  sqlite::Connection con = core::db(app);
  std::vector<Sent> marks;
  for (const sqlite::Row& job :
       con.all("SELECT * FROM jobs WHERE rating IS NOT NULL AND rating_sent=0 ORDER BY id")) {
    http::Response response;
    try {
      response = http::send({.method = "POST",
                             .url = url,
                             .headers = {{"Content-Type", "application/json"}},
                             .body = json::write(feedback_of(con, job), json::COMPACT),
                             .idle_timeout = FEEDBACK_TIMEOUT,
                             .total_timeout = FEEDBACK_TIMEOUT});
    } catch (const http::TransportError&) {
      break;  // unreachable: this and the rest wait for a later pass
    }
    if (delivered(response)) {
      marks.push_back({job["id"].integer(), job["rating"].integer(), job["rating_text"].text()});
    }
  }
  // A rating or comment changed while it was on its way stays to be sent.
  for (const Sent& sent : marks) {
    // If 3 stars were sent and the row now holds 5, the WHERE matches nothing and rating_sent
    // stays 0. COALESCE lets a job without a comment match the empty text kept in Sent.
    con.execute(
        "UPDATE jobs SET rating_sent=1 WHERE id=? AND rating=? AND COALESCE(rating_text,'')=?",
        sent.job, sent.stars, sent.text);
  }
  con.commit();
}

void start_send_ratings(core::App& app) {
  // The lambda holds app by reference, so app must outlive the thread. No caller is left to
  // receive an exception here, so it is reported instead.
  app.ordinary_threads.start([&app] {
    try {
      send_ratings(app);
    } catch (const std::exception& error) {
      core::say("ratings: " + describe(error));
    }
  });
}

}  // namespace qm::validation
