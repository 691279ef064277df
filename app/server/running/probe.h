// Tells a Maps block apart from a selection that has no businesses left: one small engine run on
// a search that always has results.
#pragma once

namespace qm::core {
struct App;
}

namespace qm::running {

inline constexpr const char* PROBE_QUERY = "restaurant in New York, NY 10001";

// Runs the engine once in a fresh folder .probe-<pid>-<ms> of the jobs folder (removing those
// that earlier probes left) and answers whether a place row came back within 100 seconds. An
// engine that cannot be started answers true: a probe that cannot run never declares a block.
// Ends early on the shutdown event. Blocks up to about 111 seconds. Throws std::system_error
// when the folder or its query file cannot be made.
bool google_alive(core::App& app);

}  // namespace qm::running
