// How far a job's areas have got: the areas that the engine lists as finished in its resume
// file raw.csv.resume.json, and the raw rows that each area has yielded, in area_rows.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"

namespace qm::core {
struct App;
}

namespace qm::running {

// The engine's finished input ids, in file order; none when the resume file is missing or not
// valid. Takes no lock: the engine replaces the file whole.
std::vector<std::string> completed_inputs(const std::filesystem::path& job_folder);

// Area id → raw rows read for it; empty when area_rows.json is missing or not valid.
json::Object area_rows(const std::filesystem::path& job_folder);

// Replaces area_rows.json atomically.
void save_area_rows(const std::filesystem::path& job_folder, const json::Object& counts);

// Puts back the areas that the engine finished since `since_completed` without a single raw row:
// out of the resume file (so that the next run queries them again), out of the coverage of this
// job, and off its queries_done. Returns how many. The resume file keeps its other members and
// is replaced atomically; when it cannot be rewritten, the database is still changed. Takes
// db_lock for the database changes only; throws sqlite::DatabaseError.
std::int64_t rollback_empty_areas(core::App& app, std::int64_t job,
                                  const std::set<std::string>& since_completed);

}  // namespace qm::running
