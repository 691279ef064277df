// The server's life: start-up, serving and the orderly stop.
#pragma once

#include <filesystem>

namespace qm::core {
struct App;
}

namespace qm::startup {

// The file in the app home whose lock the one server of that home holds for its whole life, the
// start-up error page included.
std::filesystem::path home_lock_path(const std::filesystem::path& home);

// Trims the app log, binds the port, takes the home's lock, prepares the data folder and the
// database, recovers the jobs of an earlier run, and serves until SIGINT, SIGTERM or the quit
// route stops it; then waits up to 30 seconds for the queue worker and frees the port. Returns at
// once, with a line to standard output, when the port is taken or another server holds the home;
// nothing of the home but the log is touched then. When the data folder cannot be used it serves
// the start-up error page instead and does not return. Other errors leave it as exceptions, after
// the same stop when they end the serve loop.
// After a stop the home stays held, and threads go on that still use `app`: the validator, the
// number-database keeper, requests in progress, a worker still busy. The caller ends the process
// at once, without destroying `app`.
void run_server(core::App& app);

}  // namespace qm::startup
