// One run of one queued job: its query file, the engine child in the job folder, the follow loop
// that imports while the engine runs and stops it when it must, and the outcome of the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm::core {
struct App;
}

namespace qm::running {

// Log texts of the engine's one-time browser setup.
inline constexpr const char* SETUP_START[] = {"Downloading driver", "Downloading browsers"};

// The message of a job whose results an engine of an earlier run still writes.
inline constexpr std::string_view LOST_ENGINE_MSG =
    "An earlier run of this list is still finishing in the background - paused. It continues by "
    "itself once that run has ended.";

// Runs the job once when it is still queued, and leaves its row with the run's outcome. Only the
// queue worker's thread calls it. An error that it does not handle itself leaves it after the
// engine has been stopped; the caller then records the failure.
void run_job(core::App& app, std::int64_t job);

}  // namespace qm::running
