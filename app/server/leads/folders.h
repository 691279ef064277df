// Folders group lists (jobs) in the interface. A folder only names a group: deleting it unfiles
// its jobs and keeps them. Each operation works on the caller's connection and leaves the commit
// to it; database errors pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/sqlite.h"

namespace qm::leads {

inline constexpr std::size_t FOLDER_NAME_MAX = 60;  // characters

// A folder name from a body value: its text with runs of white space as one blank and none at
// the ends, cut to FOLDER_NAME_MAX characters. Empty counts as no name.
std::string folder_name(const json::Value& value);

// {"folders": every folder, newest first, with its columns, `lists` and `leads` (kept leads of
// its jobs), "suggestions": one per niche key with at least two unfiled jobs and no folder of
// its own, the group with the newest job first}.
json::Object folder_list(sqlite::Connection& connection);

// A new folder of a non-empty name, with the jobs of `job_ids` (entries that are no id are
// skipped) moved into it. Returns its id.
std::int64_t create_folder(sqlite::Connection& connection, const std::string& name,
                           const json::Value& niche_key, const json::Value& job_ids,
                           const std::string& created_at);

// An empty name leaves the folder as it is.
void rename_folder(sqlite::Connection& connection, std::int64_t folder, const std::string& name);

// Unfiles the folder's jobs, then deletes it.
void delete_folder(sqlite::Connection& connection, std::int64_t folder);

enum class MoveOutcome { moved, bad_folder, missing_folder };

// Files job `job` (path digits, read as row_id) into the folder of `folder_id`, or out of every
// folder when that value is missing, null, 0, "" or false. A job that does not exist is not looked
// for.
MoveOutcome move_job(sqlite::Connection& connection, std::string_view job,
                     const json::Value& folder_id);

}  // namespace qm::leads
