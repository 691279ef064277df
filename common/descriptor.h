// File descriptors. Failures throw std::system_error.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "common/duration.h"

namespace qm {

// Owns a descriptor and closes it.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void close() noexcept;

  // Waits for some bytes and returns them, in `buffer`; empty at the end of the stream.
  std::string_view read_some(std::span<char> buffer) const;
  void write_all(std::string_view bytes) const;

  // Returns when what was written is on the disk.
  void sync() const;

  // False when `timeout` passes first. The end of the stream and errors count as ready.
  bool wait_readable(Duration timeout) const;
  bool wait_writable(Duration timeout) const;

 private:
  int fd_ = -1;
};

struct Pipe {
  static Pipe open();

  Descriptor read_end;
  Descriptor write_end;
};

}  // namespace qm
