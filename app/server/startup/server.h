// The server's life: start-up, serving and the orderly stop.
#pragma once

namespace qm::core {
struct App;
}

namespace qm::startup {

// Trims the app log, binds the port, prepares the data folder and the database, recovers the
// jobs of an earlier run, and serves until SIGINT, SIGTERM or the quit route stops it; then waits
// for the queue worker and frees the port. Returns at once, with a line to standard output, when
// the port is taken. When the data folder cannot be used it serves the start-up error page
// instead and does not return. Other errors leave it as exceptions.
void run_server(core::App& app);

}  // namespace qm::startup
