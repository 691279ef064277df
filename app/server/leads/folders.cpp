/*
 * Keeps the grouping of jobs, where a job is in at most one folder through its `folder_id` and
 * unfiled when that is NULL. The niche key links creating and listing: a folder made with one
 * stops `folder_list` from suggesting that niche again. Ids that arrive as JSON or text go through
 * `row_id`, whose negative result stands for no id.
 */
#include "app/server/leads/folders.h"

#include "app/server/core/helpers.h"
#include "app/server/leads/filters.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::leads {

// `end` advances by whole characters, so the cut does not split a UTF-8 sequence: 70 letters of
// two bytes each stop at `end` 120, after 60 letters.
std::string folder_name(const json::Value& value) {
  const std::string name = text::collapse_spaces(json::to_text(value));
  std::size_t end = 0;
  for (std::size_t count = 0; end < name.size() && count < FOLDER_NAME_MAX; ++count) {
    end += utf8::decode(std::string_view(name).substr(end)).size;
  }
  return name.substr(0, end);
}

json::Object folder_list(sqlite::Connection& connection) {
  json::Array folders;
  for (const sqlite::Row& row : connection.query(
           "SELECT f.*, (SELECT COUNT(*) FROM jobs j WHERE j.folder_id=f.id) lists, "
           "(SELECT COUNT(*) FROM leads l JOIN jobs j ON j.id=l.job_id WHERE j.folder_id=f.id) "
           "leads FROM folders f ORDER BY f.id DESC")) {
    folders.emplace_back(row.to_json());
  }
  json::Array suggestions;
  // `all` has the groups in memory before the loop sends its own query for each. `GROUP_CONCAT`
  // packs a group's ids into one text, such as "4,9", split again below.
  for (const sqlite::Row& row : connection.all(
           "SELECT niche_key, MAX(niche) niche, GROUP_CONCAT(id) ids, COUNT(*) n FROM jobs "
           "WHERE folder_id IS NULL GROUP BY niche_key HAVING n>=2 ORDER BY MAX(id) DESC")) {
    if (connection.first("SELECT 1 FROM folders WHERE niche_key=?", row["niche_key"])) continue;
    json::Array ids;
    for (const std::string_view id : text::split(row["ids"].view(), ",")) {
      ids.emplace_back(row_id(id));
    }
    suggestions.push_back(json::Object{{"niche_key", row["niche_key"].to_json()},
                                       {"niche", row["niche"].to_json()},
                                       {"job_ids", std::move(ids)}});
  }
  return {{"folders", std::move(folders)}, {"suggestions", std::move(suggestions)}};
}

std::int64_t create_folder(sqlite::Connection& connection, const std::string& name,
                           const json::Value& niche_key, const json::Value& job_ids,
                           const std::string& created_at) {
  const std::int64_t folder =
      connection
          .execute("INSERT INTO folders (name, niche_key, created_at) VALUES (?,?,?)", name,
                   core::nkey(json::to_text(niche_key)), created_at)
          .last_id;
  // The folder is inserted first because the jobs need its new id. A job already in another folder
  // leaves it, as the update overwrites `folder_id`.
  for (const json::Value& entry : json::elements(job_ids)) {
    if (const std::int64_t job = row_id(json::to_text(entry)); job >= 0) {
      connection.execute("UPDATE jobs SET folder_id=? WHERE id=?", folder, job);
    }
  }
  return folder;
}

void rename_folder(sqlite::Connection& connection, std::int64_t folder, const std::string& name) {
  if (!name.empty()) connection.execute("UPDATE folders SET name=? WHERE id=?", name, folder);
}

void delete_folder(sqlite::Connection& connection, std::int64_t folder) {
  // Jobs still holding a deleted folder's id would show under no folder and, not being NULL, would
  // not be suggested either.
  connection.execute("UPDATE jobs SET folder_id=NULL WHERE folder_id=?", folder);
  connection.execute("DELETE FROM folders WHERE id=?", folder);
}

MoveOutcome move_job(sqlite::Connection& connection, std::string_view job,
                     const json::Value& folder_id) {
  sqlite::Value folder;  // none: out of every folder
  // A missing key, null, false, 0, "", [] and {} name no folder.
  if (json::is_set(folder_id)) {
    const std::int64_t id = row_id(json::to_text(folder_id));
    if (id < 0) return MoveOutcome::bad_folder;
    // Looked up before the update, so that a job is not given the id of a folder that isn't there.
    if (!connection.first("SELECT 1 FROM folders WHERE id=?", id)) {
      return MoveOutcome::missing_folder;
    }
    folder = id;
  }
  connection.execute("UPDATE jobs SET folder_id=? WHERE id=?", folder, row_id(job));
  return MoveOutcome::moved;
}

}  // namespace qm::leads
