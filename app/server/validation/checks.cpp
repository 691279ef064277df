#include "app/server/validation/checks.h"

#include <mutex>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/validation/input.h"
#include "app/server/validation/lines.h"
#include "app/server/validation/refusal.h"
#include "app/server/validation/validator.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::validation {
namespace {

constexpr int KEPT_CHECKS = 50;

}  // namespace

json::Object check_number(core::App& app, const json::Object& body) {
  const json::Value& number = json::member(body, "number");
  const std::string raw = raw_number(number.is_null() ? "" : json::to_text(number));
  if (raw.empty()) throw Refusal(400, "Type a phone number.");
  const json::Value& country = json::member(body, "country");
  const std::string hint = json::is_set(country) ? core::cc_of(country) : "";

  const phonetype::ClassifyResult result = app.phonetype.classify(raw, hint);
  const std::string type(phonetype::name_of(result.line_type));
  const std::string place = place_note(result);
  json::Object answer = phonetype::to_json(result);
  answer["raw"] = raw;
  answer["label"] = line_label(type);
  answer["place"] = place;

  if (result.line_type != phonetype::LineType::pending) {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    con.execute("DELETE FROM checks WHERE raw=?", raw);
    con.execute(
        "INSERT INTO checks (raw, e164, line_type, carrier, detail, place, at) VALUES "
        "(?,?,?,?,?,?,?)",
        raw, result.e164, type, result.carrier, result.source, place, core::now(app.clock));
    con.execute(
        "DELETE FROM checks WHERE id NOT IN (SELECT id FROM checks ORDER BY id DESC LIMIT ?)",
        KEPT_CHECKS);
    con.commit();
  }
  return answer;
}

}  // namespace qm::validation
