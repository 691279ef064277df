#pragma once

#include <chrono>

namespace qm {

using Duration = std::chrono::nanoseconds;

// For measuring: it never jumps, and it means nothing outside the process.
using Instant = std::chrono::steady_clock::time_point;

// For showing and storing.
using WallTime = std::chrono::system_clock::time_point;

constexpr double to_seconds(Duration duration) {
  return std::chrono::duration<double>(duration).count();
}

constexpr Duration from_seconds(double seconds) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// 250ms, 10s and 3min are at hand everywhere in the project.
using namespace std::chrono_literals;

}  // namespace qm
