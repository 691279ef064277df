/*
 * Builds the JSON views of validation lists from the database, without writing to it.
 * list_validations and validation_detail each open a connection, load rows of validations and pass
 * them to validation_view, which adds the counts, progress and state. A scraped list (kind "list")
 * takes its counts from the leads of its job, other kinds from validation_items, so a scraped list
 * gets no page of numbers in the detail view. Nothing is cached: progress is counted anew on each
 * call.
 */
#include "app/server/validation/list_views.h"

#include <algorithm>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/validation/lines.h"
#include "app/server/validation/numberdb.h"
#include "common/number.h"
#include "common/text.h"

namespace qm::validation {
namespace {

constexpr std::size_t MAX_VIEWS = 200;

// The line-type filter of the detail route, after "validation_id=?".
std::string_view line_condition(std::string_view line) {
  // Only these fixed fragments reach the SQL text; the caller's word is compared and never pasted
  // in. An unknown word gives no condition, so all numbers show.
  if (line == "mobile") return " AND line_type='mobile'";
  if (line == "landline") return " AND line_type='landline'";
  if (line == "voip") return " AND line_type='voip'";
  if (line == "other") {
    return " AND line_type IS NOT NULL AND line_type NOT IN ('mobile','landline','voip')";
  }
  if (line == "pending") return " AND line_type IS NULL";
  return "";
}

}  // namespace

json::Object validation_view(core::App& app, sqlite::Connection& con, const sqlite::Row& list) {
  json::Object view = list.to_json();
  // A scraped list has no items of its own, so both its counts and its liveness come from the job
  // it names.
  const bool scraped = list["kind"].view() == "list";
  bool scraping = false;
  json::Object counts;
  if (scraped) {
    if (const std::optional<sqlite::Row> job =
            con.first("SELECT status FROM jobs WHERE id=?", list["job_id"])) {
      scraping = (*job)[0].view() == "running" || (*job)[0].view() == "queued";
    }
    counts = line_counts(con, "leads", "job_id=? AND " + std::string(HAS_PHONE), {list["job_id"]});
  } else {
    counts = line_counts(con, "validation_items", "validation_id=?", {list["id"]});
  }
  std::int64_t total = 0;
  // The pending count is one of the summed values, so the total includes numbers not yet
  // classified.
  for (const auto& count : counts) total += count.value().as_int64();
  const std::int64_t pending = counts["pending"].as_int64();
  const std::int64_t done = total - pending;
  std::string state;
  std::int64_t eta = 0;
  if (pending > 0) {
    const phonetype::NumberDbStatus status = numberdb_status(app);
    state = status.ready ? "validating" : "waiting_db";
    // Whole division gives 0 for a small remainder, hence the floor of 1; while the number
    // database is not ready, its own remaining time is added, if known.
    eta = std::max<std::int64_t>(1, pending / core::VALIDATE_RATE) +
          (status.ready ? 0 : status.eta_s.value_or(0));
  } else {
    state = scraping ? "live" : "done";
  }
  const double mobile = static_cast<double>(counts["mobile"].as_int64());
  view["counts"] = std::move(counts);
  view["total"] = total;
  view["done"] = done;
  view["scraping"] = scraping;
  // The share is taken of classified numbers, not of the total: with 200 numbers, 50 pending and
  // 60 mobile, done is 150 and the result 40.0. Null stands for "nothing classified yet" and
  // avoids a division by zero.
  view["mobile_pct"] =
      done > 0 ? json::Value(number::round(100.0 * mobile / static_cast<double>(done), 1))
               : json::Value();
  view["state"] = state;
  view["eta_s"] = eta;
  return view;
}

json::Object list_validations(core::App& app) {
  sqlite::Connection con = core::db(app);
  json::Array items;
  for (const sqlite::Row& list :
       con.all("SELECT * FROM validations ORDER BY id DESC LIMIT ?", MAX_VIEWS)) {
    items.push_back(validation_view(app, con, list));
  }
  const std::optional<sqlite::Row> waiting = con.first(
      "SELECT COUNT(DISTINCT j.id), COUNT(l.id) FROM jobs j JOIN leads l ON l.job_id=j.id WHERE "
      "j.validate=0 AND l.phone IS NOT NULL AND l.phone<>''");
  return {{"items", std::move(items)},
          {"unvalidated",
           json::Object{{"lists", (*waiting)[0].integer()}, {"numbers", (*waiting)[1].integer()}}}};
}

std::optional<json::Object> validation_detail(core::App& app, std::int64_t id, const Page& page) {
  sqlite::Connection con = core::db(app);
  const std::optional<sqlite::Row> list = con.first("SELECT * FROM validations WHERE id=?", id);
  if (!list) return std::nullopt;
  json::Object view = validation_view(app, con, *list);
  const std::int64_t per = core::clamp(page.per, 10, 500, 100);
  const std::int64_t number = core::clamp(page.page, 1, 1'000'000, 1);
  // A scraped list returns here, with empty rows and without "filtered", "page" or "per".
  if ((*list)["kind"].view() == "list") {
    view["rows"] = json::Array();
    return view;
  }
  const std::string where = "validation_id=?" + std::string(line_condition(text::trim(page.line)));
  view["filtered"] =
      con.scalar("SELECT COUNT(*) FROM validation_items WHERE " + where, id).integer();
  json::Array rows;
  for (const sqlite::Row& row :
       con.all("SELECT idx, raw, e164, line_type, carrier, detail FROM validation_items WHERE " +
                   where + " ORDER BY idx LIMIT ? OFFSET ?",
               id, per, (number - 1) * per)) {
    rows.push_back(row.to_json());
  }
  view["rows"] = std::move(rows);
  view["page"] = number;
  view["per"] = per;
  return view;
}

}  // namespace qm::validation
