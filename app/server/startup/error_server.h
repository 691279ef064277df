// What the app serves when it cannot use its data folder.
#pragma once

#include <exception>
#include <string>

namespace qm::core {
struct App;
}

namespace qm::startup {

// The page that names the app home and the error, everything in it escaped.
std::string startup_error_page(const core::App& app, const std::exception& error);

// Serves that page to every GET on the app's port, and /api/about as a copy of the app without
// a version, until the process is killed. Throws only when the port cannot be bound.
[[noreturn]] void serve_startup_error(const core::App& app, const std::exception& error);

}  // namespace qm::startup
