// Whether the machine can reach the internet, and how much room is left on the app's disk. Any
// thread may call them; neither throws.
#pragma once

#include <string>

namespace qm::core {
struct App;
}

namespace qm::running {

// The marker file in the jobs folder that makes the machine count as offline while it exists.
inline constexpr const char* SIM_OFFLINE = ".simulate_offline";

// The host of the Maps site (QM_MAPS_URL, else www.google.com), reached on port 443.
std::string maps_host();

// False while the marker exists; true when KD_FAKE_ONLINE is set and not empty; otherwise
// whether a TCP connection to port 443 of the Maps host is made within 4 seconds an address.
bool online(const core::App& app);

// Megabytes (of 1,000,000 bytes) free to the app's user on the disk of the app home; 1000000000
// when the system cannot tell, so that a failing query never pauses a job.
double free_mb(const core::App& app);

}  // namespace qm::running
