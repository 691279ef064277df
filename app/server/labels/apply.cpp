/*
 * Sorts a job's leads between the tables `leads` and `leads_unrelated` by their category labels.
 * apply_labels is the main path: it loads the job, lets job_label_plan count the labels and
 * combine them with the stored choices, asks a KeepRule about each lead and passes those in the
 * wrong table to move_leads. ensure_label_table runs the same path over existing jobs when it
 * first creates the table of choices.
 */
#include "app/server/labels/apply.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.h"

namespace qm::labels {
namespace {

// A NULL text reads as empty, so leads with no category and with an empty one are counted
// together. The view lasts only as long as the row it came from.
std::string_view view(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace

// Returns the columns of `leads` and, on the way, adds to `leads_unrelated` those it lacks. After
// that one column list fits both tables, which move_leads needs in either direction.
std::vector<std::string> lead_cols(sqlite::Connection& connection) {
  std::vector<std::string> columns;
  for (const sqlite::Row& row : connection.query("PRAGMA table_info(leads)")) {
    // Field 1 of a table_info row is the column's name.
    columns.push_back(row[1].text());
  }
  text::Set present;
  for (const sqlite::Row& row : connection.query("PRAGMA table_info(leads_unrelated)")) {
    present.insert(row[1].text());
  }
  for (const std::string& column : columns) {
    // The names come from the schema itself, never from input.
    if (!present.contains(column)) {
      // Only the name is given, without type or default, so rows already in the table read NULL
      // there.
      connection.execute("ALTER TABLE leads_unrelated ADD COLUMN " + column);
    }
  }
  return columns;
}

void move_leads(sqlite::Connection& connection, std::span<const std::int64_t> ids,
                bool to_unrelated) {
  // Returning first also avoids an empty move touching the schema.
  if (ids.empty()) return;
  const std::string columns = text::join(lead_cols(connection), ",");
  const std::string source = to_unrelated ? "leads" : "leads_unrelated";
  const std::string target = to_unrelated ? "leads_unrelated" : "leads";
  // The ids travel as one JSON array, so each side of the move is one statement whatever the
  // count: `leads_unrelated` has no index on id, and every statement would scan it again.
  const std::string list = "[" + fmt::format("{}", fmt::join(ids, ",")) + "]";
  // The ids 3 and 8 are bound as the text "[3,8]", which json_each turns back into rows. The
  // condition stands once in the insert and twice in the delete, hence one binding there and two
  // below.
  const std::string moved = "id IN (SELECT value FROM json_each(?))";
  // The columns are named on both sides because an added column stands last in `leads_unrelated`,
  // whatever its place in `leads`.
  connection.execute("INSERT OR IGNORE INTO " + target + " (" + columns + ") SELECT " + columns +
                         " FROM " + source + " WHERE " + moved,
                     list);
  // A row whose insert was ignored stays in its table.
  connection.execute("DELETE FROM " + source + " WHERE " + moved + " AND id IN (SELECT id FROM " +
                         target + " WHERE " + moved + ")",
                     list, list);
}

// Holds only labels with a stored choice; for one that is missing here the decision is left to
// label_plan.
LabelChoices label_choices(sqlite::Connection& connection, const std::string& niche_key) {
  LabelChoices choices;
  for (const sqlite::Row& row :
       connection.query("SELECT label, keep FROM niche_labels WHERE niche_key=?", niche_key)) {
    choices[row[0].text()] = row[1].flag();
  }
  return choices;
}

std::vector<LabelRow> job_label_rows(sqlite::Connection& connection, std::int64_t job) {
  std::vector<LabelRow> rows;
  // `hidden` records which table a row came from, which apply_labels later compares with where it
  // belongs.
  for (const auto& [table, hidden] : {std::pair{"leads", false}, {"leads_unrelated", true}}) {
    for (const sqlite::Row& row : connection.query(
             std::string("SELECT id, category, company FROM ") + table + " WHERE job_id=?", job)) {
      rows.push_back({row[0].integer(), row[1].optional_text(), row[2].optional_text(), hidden});
    }
  }
  return rows;
}

// Counts labels over both tables, so leads that are already hidden still weigh in the plan and
// earlier moves do not shift the counts. `job` must carry the columns id, niche_key and
// skip_unrelated.
JobLabels job_label_plan(sqlite::Connection& connection, const sqlite::Row& job) {
  JobLabels labels{.plan = {}, .rows = job_label_rows(connection, job["id"].integer())};
  LabelCounts counts;
  // A job has few distinct categories: each one's key is made once.
  text::Map<std::string> keys;
  for (const LabelRow& row : labels.rows) {
    const std::string_view category = view(row.category);
    auto key = keys.find(category);
    if (key == keys.end()) key = keys.emplace(category, label_key(category)).first;
    // Counted by key and not by category: if two spellings with 3 and 2 leads share a key, that
    // key counts 5.
    ++counts[key->second];
  }
  const std::string niche_key = job["niche_key"].text();
  labels.plan = label_plan(niche_key, counts, label_choices(connection, niche_key),
                           job["skip_unrelated"].flag());
  return labels;
}

Moved apply_labels(sqlite::Connection& connection, std::int64_t job) {
  const std::optional<sqlite::Row> row = connection.first("SELECT * FROM jobs WHERE id=?", job);
  // An unknown job moves nothing.
  if (!row) return {};
  const JobLabels labels = job_label_plan(connection, *row);
  KeepRule rule(labels.plan, (*row)["niche_key"].text());
  std::vector<std::int64_t> hide;
  std::vector<std::int64_t> show;
  for (const LabelRow& lead : labels.rows) {
    const bool kept = rule.kept(view(lead.category), view(lead.company));
    // A lead that is already in the right table enters neither list, so only real changes reach
    // the database.
    if (!lead.hidden && !kept) hide.push_back(lead.id);
    if (lead.hidden && kept) show.push_back(lead.id);
  }
  move_leads(connection, hide, true);
  move_leads(connection, show, false);
  // Leads that come back to a job with validation on clear the finish time of its list validation,
  // so that it no longer counts as finished. Hiding leads alone does not reopen it.
  const bool reopen = !show.empty() && (*row)["validate"].flag();
  if (reopen) {
    connection.execute("UPDATE validations SET finished_at=NULL WHERE kind='list' AND job_id=?",
                       job);
  }
  return {static_cast<std::int64_t>(hide.size()), static_cast<std::int64_t>(show.size()), reopen};
}

void ensure_label_table(sqlite::Connection& connection) {
  // Asked before creating, because CREATE TABLE IF NOT EXISTS does not tell whether the table was
  // new, and the pass over the jobs below depends on that.
  const bool exists =
      !connection.scalar("SELECT 1 FROM sqlite_master WHERE type='table' AND name='niche_labels'")
           .is_null();
  if (exists) return;
  connection.execute(
      "CREATE TABLE IF NOT EXISTS niche_labels (niche_key TEXT NOT NULL, label TEXT NOT NULL, "
      "keep INTEGER NOT NULL, updated_at TEXT, PRIMARY KEY (niche_key, label))");
  // Jobs with skip_unrelated at zero are passed over and keep their leads where they are.
  for (const sqlite::Row& job : connection.all("SELECT id FROM jobs WHERE skip_unrelated<>0")) {
    apply_labels(connection, job[0].integer());
  }
}

}  // namespace qm::labels
