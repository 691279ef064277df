// TCP sockets. Failures throw std::system_error, time-outs with the code std::errc::timed_out.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/descriptor.h"
#include "common/duration.h"

namespace qm::tcp {

inline constexpr const char* LOOPBACK = "127.0.0.1";

// One end of a connection. A peer that has left is an error, never a signal.
class Stream {
 public:
  // `timeout` is for each of the host's addresses, and does not cover looking them up.
  static Stream connect(const std::string& host, int port, Duration timeout);
  // As above, but gives up with std::errc::operation_canceled once `wake` becomes readable.
  static Stream connect(const std::string& host, int port, Duration timeout,
                        const Descriptor& wake);

  explicit Stream(Descriptor socket);

  // Waits for some bytes and returns them, in `buffer`; empty when the peer has finished.
  std::string_view receive(std::span<char> buffer, Duration timeout) const;

  // `timeout` is for each wait on the peer.
  void send(std::string_view bytes, Duration timeout) const;

  // Tells the peer that nothing more is coming.
  void finish_sending() const noexcept;

  // Ends both directions, which wakes any thread that waits on the stream.
  void interrupt() const noexcept;

  // The peer as "address:port"; empty when it has left.
  std::string peer() const;

  // Passes bytes both ways between this stream and `other`, the end of each direction on to the
  // other side, until both directions have ended or `wake` becomes readable. A side that stops
  // reading holds up both directions for at most `timeout`, and then this throws.
  void exchange_with(const Stream& other, const Descriptor& wake, Duration timeout) const;

 private:
  Descriptor socket_;
};

class Listener {
 public:
  // An empty host means every interface, and port 0 any free port.
  Listener(const std::string& host, int port);

  int port() const { return port_; }

  // Waits for a connection; an empty descriptor when `wake` becomes readable first.
  Descriptor accept(const Descriptor& wake) const;

  // Frees the port.
  void close() { socket_.close(); }

 private:
  Descriptor socket_;
  int port_;
};

}  // namespace qm::tcp
