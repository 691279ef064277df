// The label routes: which categories of a niche stay visible, and the moves that follow.
#include <algorithm>
#include <mutex>
#include <vector>

#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/labels/apply.h"
#include "app/server/labels/plan.h"
#include "common/text.h"

namespace qm::api {
namespace {

// Works in both directions: display_text writes it for an empty category, and body_label_key turns
// it back into the empty key when a client sends it.
constexpr std::string_view NO_LABEL = "(no label)";
constexpr std::string_view NO_LIST = "That list no longer exists.";
constexpr std::string_view NOTHING = "Nothing to change.";

// The category as shown: white space collapsed, case kept; "(no label)" for none.
std::string display_text(std::string_view category) {
  std::string text = text::collapse_spaces(category);
  return text.empty() ? std::string(NO_LABEL) : text;
}

// One label of the list. The key groups the leads and the label is the first spelling met; n
// counts the leads and kept those among them that aren't hidden. The niche list leaves kept at 0
// and omits it from the JSON.
struct Entry {
  std::string key;
  std::string label;
  std::int64_t n = 0;
  std::int64_t kept = 0;
  labels::Verdict verdict;
};

// By count, then by display text without regard to case; ties keep the order met.
void sort_entries(std::vector<Entry>& entries) {
  // Each label is lowered once here instead of in every comparison; the index leads back to its
  // entry.
  std::vector<std::pair<std::string, std::size_t>> lowered;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    lowered.emplace_back(text::lower(entries[i].label), i);
  }
  // With Roofer 5, plumber 9 and electrician 5 the order becomes plumber, electrician, Roofer.
  std::stable_sort(lowered.begin(), lowered.end(), [&](const auto& a, const auto& b) {
    if (entries[a.second].n != entries[b.second].n)
      return entries[a.second].n > entries[b.second].n;
    return a.first < b.first;
  });
  std::vector<Entry> sorted;
  // Moving empties the old entries, so this must wait until the sort, whose comparison reads them,
  // has finished. Each index occurs once, so no entry is moved twice.
  for (const auto& item : lowered) sorted.push_back(std::move(entries[item.second]));
  entries = std::move(sorted);
}

json::Object entry_json(const Entry& entry, bool with_kept) {
  json::Object object{{"key", entry.key}, {"label", entry.label}, {"n", entry.n}};
  if (with_kept) object["kept"] = entry.kept;
  object["on"] = entry.verdict.keep;
  object["why"] = labels::why_text(entry.verdict.why);
  return object;
}

// Lead counts of a niche's jobs per label key, both tables, with each key's first display text.
struct NicheCounts {
  labels::LabelCounts counts;
  text::Map<std::string> display;
};

// Adds up both tables, so a label's count doesn't depend on which of them its leads are in at the
// moment. The table name comes from the fixed pair below, while the niche key is bound as a
// parameter.
NicheCounts niche_counts(sqlite::Connection& connection, const std::string& niche_key) {
  NicheCounts result;
  for (const std::string_view table : {"leads", "leads_unrelated"}) {
    for (const sqlite::Row& row : connection.query(
             "SELECT l.category, COUNT(*) FROM " + std::string(table) +
                 " l JOIN jobs j ON j.id=l.job_id WHERE j.niche_key=? GROUP BY l.category",
             niche_key)) {
      const std::string key = labels::label_key(row[0].view());
      // Several spellings can share one key; their counts are added, and try_emplace keeps the
      // display text of the first. Both maps thus hold the same keys.
      result.counts[key] += row[1].integer();
      result.display.try_emplace(key, display_text(row[0].view()));
    }
  }
  return result;
}

// Leaves the commit to the caller, so that the choice and the moves it causes are stored together.
void store_choice(sqlite::Connection& connection, const std::string& niche_key,
                  std::string_view label, bool keep, const std::string& when) {
  connection.execute(
      "INSERT OR REPLACE INTO niche_labels (niche_key, label, keep, updated_at) VALUES (?,?,?,?)",
      niche_key, label, keep ? 1 : 0, when);
}

// The label key of a body's `label`, where "(no label)" stands for the empty key.
std::string body_label_key(const json::Object& body) {
  const std::string label = json::to_text(json::member(body, "label"));
  return label == NO_LABEL ? std::string() : labels::label_key(label);
}

// The caller wakes the validator after its commit when a list was reopened.
labels::Moved reapply_niche(sqlite::Connection& connection, const std::string& niche_key) {
  // Choices belong to the niche, so a change made from one job is applied to all jobs with that
  // key. Two jobs that hide 3 and 5 leads give a total of 8, and one reopened list is enough to
  // set the flag.
  labels::Moved total;
  for (const sqlite::Row& row :
       connection.all("SELECT id FROM jobs WHERE niche_key=?", niche_key)) {
    const labels::Moved moved = labels::apply_labels(connection, row[0].integer());
    total.hidden += moved.hidden;
    total.shown += moved.shown;
    total.reopened = total.reopened || moved.reopened;
  }
  return total;
}

// What a change of a job's choices moved, or why it changed nothing.
struct JobChange {
  int status = 200;
  // A view is enough because it is only pointed at the constants above, which outlive the
  // function.
  std::string_view error;
  labels::Moved moved;
};

// Under db_lock; the caller answers once the lock is released.
JobChange change_job_labels(core::App& app, std::int64_t job, const json::Object& body) {
  // Taken before the connection is opened and therefore released after it is closed, as locals are
  // destroyed in reverse order.
  const std::lock_guard lock(app.db_lock);
  sqlite::Connection connection = core::db(app);
  const std::optional<sqlite::Row> row = connection.first("SELECT * FROM jobs WHERE id=?", job);
  if (!row) return {.status = 404, .error = NO_LIST, .moved = {}};
  const std::string niche_key = (*row)["niche_key"].text();
  // Only the first match of reset, all and label takes effect. Reset drops all the niche's
  // choices, but switches skip_unrelated back on for this job alone.
  if (json::is_set(json::member(body, "reset"))) {
    connection.execute("DELETE FROM niche_labels WHERE niche_key=?", niche_key);
    connection.execute("UPDATE jobs SET skip_unrelated=1 WHERE id=?", job);
  } else if (json::is_set(json::member(body, "all"))) {
    // Only the choices that hide a label are dropped; those that keep one stay.
    connection.execute("DELETE FROM niche_labels WHERE niche_key=? AND keep=0", niche_key);
    connection.execute("UPDATE jobs SET skip_unrelated=0 WHERE id=?", job);
  } else if (body.contains("label")) {
    store_choice(connection, niche_key, body_label_key(body),
                 json::is_set(json::member(body, "keep")), core::now(app.clock));
  } else {
    return {.status = 400, .error = NOTHING, .moved = {}};
  }
  // Runs on the connection that made the changes, so it sees them before they are committed.
  const labels::Moved moved = reapply_niche(connection, niche_key);
  connection.commit();
  return {.status = 200, .error = {}, .moved = moved};
}

void set_job_labels(core::App& app, Handler& handler, std::int64_t job, const json::Object& body) {
  const JobChange change = change_job_labels(app, job, body);
  if (change.status != 200) return handler.send_error(change.status, change.error);
  // Comes after the commit and outside the lock, so the woken validator can find the reopened
  // list.
  if (change.moved.reopened) app.validator_wake.set();
  handler.send_json(json::Object{{"ok", true},
                                 {"hidden", change.moved.hidden},
                                 {"shown", change.moved.shown},
                                 {"moved", change.moved.hidden + change.moved.shown}});
}

}  // namespace

void api_job_labels(core::App& app, Handler& handler, std::int64_t job) {
  std::vector<Entry> entries;
  json::Object answer;
  {
    sqlite::Connection connection = core::db(app);
    const std::optional<sqlite::Row> row = connection.first("SELECT * FROM jobs WHERE id=?", job);
    if (!row) return handler.send_error(404, NO_LIST);
    const labels::JobLabels job_labels = labels::job_label_plan(connection, *row);
    // Holds positions rather than pointers, because a growing vector may move its entries.
    text::Map<std::size_t> index;
    for (const labels::LabelRow& lead : job_labels.rows) {
      const std::string key = labels::label_key(lead.category.value_or(""));
      // The current size is the position that a new entry is about to get: the first key gets 0,
      // the next new one 1. A known key keeps its old position.
      auto [found, added] = index.try_emplace(key, entries.size());
      if (added) {
        const labels::Verdict* verdict = job_labels.plan.find(key);
        // A key that the plan doesn't mention gets a default verdict.
        entries.push_back({key, display_text(lead.category.value_or("")), 0, 0,
                           verdict ? *verdict : labels::Verdict{}});
      }
      Entry& entry = entries[found->second];
      ++entry.n;
      if (!lead.hidden) ++entry.kept;
    }
    answer = {{"niche", (*row)["niche"].to_json()}, {"auto", (*row)["skip_unrelated"].flag()}};
  }
  sort_entries(entries);
  json::Array list;
  std::int64_t kept = 0;
  std::int64_t aside = 0;
  for (const Entry& entry : entries) {
    list.emplace_back(entry_json(entry, true));
    kept += entry.kept;
    // Kept and aside add up to all leads: a label with n 10 and kept 7 adds 3 here.
    aside += entry.n - entry.kept;
  }
  answer["labels"] = std::move(list);
  answer["kept"] = kept;
  answer["aside"] = aside;
  handler.send_json(answer);
}

void api_niche_labels(core::App& app, Handler& handler) {
  const auto niche = handler.query().find("niche");
  // front() can't meet an empty list, since query_of stores a name only together with a value.
  // Without the parameter the key is made from an empty text.
  const std::string niche_key =
      core::nkey(niche == handler.query().end() ? "" : niche->second.front());
  std::vector<Entry> entries;
  {
    sqlite::Connection connection = core::db(app);
    const NicheCounts counts = niche_counts(connection, niche_key);
    const labels::LabelPlan plan = labels::label_plan(
        niche_key, counts.counts, labels::label_choices(connection, niche_key), false);
    for (const auto& [key, n] : counts.counts) {
      const labels::Verdict* verdict = plan.find(key);
      // The lookup with at() can't fail, because niche_counts fills both of its maps for each key.
      entries.push_back(
          {key, counts.display.at(key), n, 0, verdict ? *verdict : labels::Verdict{}});
    }
  }
  sort_entries(entries);
  json::Array list;
  for (const Entry& entry : entries) list.emplace_back(entry_json(entry, false));
  handler.send_json(json::Object{{"niche", niche_key}, {"labels", std::move(list)}});
}

void api_niche_labels_set(core::App& app, Handler& handler) {
  const json::Object& body = handler.body();
  const std::string niche_key = core::nkey(json::to_text(json::member(body, "niche")));
  const json::Value& bulk = json::member(body, "bulk");
  // A bulk value that isn't a string becomes an empty text and so matches none of the known words.
  const std::string bulk_text = bulk.is_string() ? std::string(bulk.get_string()) : "";
  const bool known_bulk = bulk_text == "suggested" || bulk_text == "all" || bulk_text == "none";
  // Checked before the lock is taken, so a request without a niche, or with neither a label nor a
  // known bulk word, doesn't wait for other writers.
  if (niche_key.empty() || (!body.contains("label") && !known_bulk)) {
    return handler.send_error(400, NOTHING);
  }
  bool reopened = false;
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection connection = core::db(app);
    // Read once, so all choices of a bulk change carry the same time.
    const std::string when = core::now(app.clock);
    if (json::is_set(bulk)) {
      const NicheCounts counts = niche_counts(connection, niche_key);
      // Planned with empty choices, so the suggestion isn't swayed by what was chosen before.
      const labels::LabelPlan suggested =
          labels::label_plan(niche_key, counts.counts, labels::LabelChoices{}, true);
      for (const auto& [key, n] : counts.counts) {
        const labels::Verdict* verdict = suggested.find(key);
        // "all" keeps each label and "none" fails both tests, so it keeps no label. "suggested"
        // follows the verdict, and a label without one is stored as not kept.
        const bool keep =
            bulk_text == "all" || (bulk_text == "suggested" && verdict != nullptr && verdict->keep);
        store_choice(connection, niche_key, key, keep, when);
      }
    } else {
      store_choice(connection, niche_key, body_label_key(body),
                   json::is_set(json::member(body, "keep")), when);
    }
    // Only the flag leaves the block; the wake-up waits until the lock is released.
    reopened = reapply_niche(connection, niche_key).reopened;
    connection.commit();
  }
  if (reopened) app.validator_wake.set();
  handler.send_json(json::Object{{"ok", true}});
}

void api_job_labels_set(core::App& app, Handler& handler, std::int64_t job) {
  set_job_labels(app, handler, job, handler.body());
}

void api_job_unrelated(core::App& app, Handler& handler, std::int64_t job, bool clean) {
  // Builds the body that a client could have sent itself, so this route follows the same path as a
  // label change: clean gives {"reset": true}, otherwise {"all": true}.
  set_job_labels(app, handler, job, json::Object{{clean ? "reset" : "all", true}});
}

}  // namespace qm::api
