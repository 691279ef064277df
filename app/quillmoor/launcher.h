// The app's entry: finds or takes over its port, starts the detached server, opens the browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::launcher {

inline constexpr int PORT_CANDIDATES = 10;

// LEADS_PORT alone when it is set; else 10 ports from KD_PORT_BASE, by default 8790. Throws
// std::invalid_argument when LEADS_PORT is no whole number.
std::vector<int> candidate_ports(const std::optional<std::string>& leads_port,
                                 const std::optional<std::string>& port_base);

// Whether the dotted version `running` is older than `ours`, compared as sequences of integers.
// A version that is no such sequence is not older: nothing is told to quit for it.
bool is_older(std::string_view running, std::string_view ours);

// Runs the launcher and returns its exit status, or, with QM_SERVE "1" or KD_NO_BROWSER set, the
// server, which ends the process itself once it has stopped.
int main(const std::vector<std::string>& arguments);

}  // namespace qm::launcher
