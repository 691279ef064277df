#include "common/signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "common/descriptor.h"

namespace qm {
namespace {

constexpr char END_OF_WATCH = 0;

// A handler may do next to nothing, so it only writes the signal's number to this pipe.
std::atomic<int> relay_input{-1};

// Never closed: a handler may still be running on another thread when the watch ends.
const Pipe& relay() {
  static const Pipe* const pipe = [] {
    auto* opened = new Pipe(Pipe::open());
    ::fcntl(opened->write_end.get(), F_SETFL, O_NONBLOCK);
    relay_input = opened->write_end.get();
    return opened;
  }();
  return *pipe;
}

void relay_signal(int number) {
  const int saved_errno = errno;
  const auto byte = static_cast<char>(number);
  [[maybe_unused]] const auto written = ::write(relay_input, &byte, 1);
  errno = saved_errno;
}

void set_handler(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_signal)
    : watcher_([&signals = relay().read_end, notify = std::move(on_signal)] {
        std::array<char, 1> byte{};
        while (!signals.read_some(byte).empty() && byte[0] != END_OF_WATCH) notify();
      }) {
  set_handler(SIGINT, relay_signal);
  set_handler(SIGTERM, relay_signal);
}

StopSignals::~StopSignals() {
  set_handler(SIGINT, SIG_DFL);
  set_handler(SIGTERM, SIG_DFL);
  relay_signal(END_OF_WATCH);
}

void ignore_broken_pipes() { set_handler(SIGPIPE, SIG_IGN); }

}  // namespace qm
