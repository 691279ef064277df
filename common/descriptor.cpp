/*
 * Sends read, write, fsync, poll and pipe through one helper, which repeats interrupted calls and
 * throws on other failures.
 */
#include "common/descriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "common/error.h"

namespace qm {
namespace {

// Repeats a system call that a signal interrupted.
template <class Call>
auto checked(const char* action, Call call) {
  while (true) {
    const auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) throw_errno(action);
  }
}

bool wait_ready(int fd, short events, Duration timeout) {
  // Rounding up makes a wait of 1ns last 1ms instead of 0, which would turn a caller's loop into a
  // busy one. A negative timeout becomes 0, because poll takes a negative number as no limit.
  const std::int64_t milliseconds =
      std::clamp<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count(), 0,
                               std::numeric_limits<int>::max());
  pollfd watched{.fd = fd, .events = events};
  return checked("cannot wait",
                 [&] { return ::poll(&watched, 1, static_cast<int>(milliseconds)); }) > 0;
}

}  // namespace

void Descriptor::close() noexcept {
  // fd_ becomes -1 before the call, so a second close, or the destructor after it, does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string_view Descriptor::read_some(std::span<char> buffer) const {
  const auto size =
      checked("cannot read", [&] { return ::read(fd_, buffer.data(), buffer.size()); });
  return {buffer.data(), static_cast<std::size_t>(size)};
}

void Descriptor::write_all(std::string_view bytes) const {
  // A write may take only part of the bytes: if 4 of 10 go out, the next round offers the
  // remaining 6.
  while (!bytes.empty()) {
    bytes.remove_prefix(
        checked("cannot write", [&] { return ::write(fd_, bytes.data(), bytes.size()); }));
  }
}

void Descriptor::sync() const {
  checked("cannot write", [&] { return ::fsync(fd_); });
}

bool Descriptor::wait_readable(Duration timeout) const { return wait_ready(fd_, POLLIN, timeout); }

bool Descriptor::wait_writable(Duration timeout) const { return wait_ready(fd_, POLLOUT, timeout); }

Pipe Pipe::open() {
  std::array<int, 2> ends{};
  checked("cannot make a pipe", [&] { return ::pipe(ends.data()); });
  for (const int end : ends) ::fcntl(end, F_SETFD, FD_CLOEXEC);
  // pipe puts the reading end first, matching the order of the members.
  return {Descriptor(ends[0]), Descriptor(ends[1])};
}

}  // namespace qm
