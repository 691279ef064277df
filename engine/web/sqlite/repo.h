// The web mode's job store: the table jobs of jobs.db in the data folder.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/web/job.h"

namespace qm::web::sqlite {

// Opens (or creates) the store; throws the database's error.
std::shared_ptr<JobRepository> New(const std::filesystem::path& path);

}  // namespace qm::web::sqlite
