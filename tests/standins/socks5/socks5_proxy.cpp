/*
 * Accepts SOCKS5 clients on a thread of its own and serves each one in connections_: first the
 * login, then one request, after which bytes pass both ways between the client and the local
 * target port. The host that a client asks for is only recorded, never looked up. The count and
 * the destinations are shared with the test's thread under mutex_. One pipe, wake_, is given to
 * both the accept loop and the running exchanges, to end them when the proxy is destroyed.
 */
#include "tests/standins/socks5/socks5_proxy.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>
#include <unistd.h>

namespace qm::standin {
namespace {

constexpr Duration WAIT = 30s;

// Never asks for more than is still missing, so the bytes of the next field stay in the stream for
// the next call. A size of zero returns an empty string without reading.
std::string receiveExactly(const tcp::Stream& stream, std::size_t size) {
  std::string bytes;
  std::vector<char> buffer(std::max<std::size_t>(size, 1));
  while (bytes.size() < size) {
    const std::string_view piece = stream.receive({buffer.data(), size - bytes.size()}, WAIT);
    if (piece.empty()) throw std::runtime_error("the client left");
    bytes += piece;
  }
  return bytes;
}

// The cast keeps a byte above 127 positive where char is signed: 0xff gives 255, not a huge size.
std::size_t sizeAt(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes.at(at));
}

// The high byte comes first: bytes 1 and 187 give 1 * 256 + 187 = 443.
std::uint16_t portOf(const std::string& bytes) {
  return static_cast<std::uint16_t>(sizeAt(bytes, 0) << 8 | sizeAt(bytes, 1));
}

const std::string SUCCEEDED{5, 0, 0, 1, 127, 0, 0, 1, 0, 0};
const std::string FAILED{5, 1, 0, 1, 0, 0, 0, 0, 0, 0};

}  // namespace

Socks5Proxy::Socks5Proxy(std::string user, std::string password, int targetPort)
    : user_(std::move(user)), password_(std::move(password)), targetPort_(targetPort) {
  acceptor_ = std::jthread([this] {
    while (Descriptor accepted = listener_.accept(wake_.read_end)) {
      connections_.start([this, socket = std::make_shared<Descriptor>(std::move(accepted))] {
        try {
          serve(tcp::Stream(std::move(*socket)));
        } catch (const std::exception&) {
          // The client left, or the proxy is closing.
        }
      });
    }
  });
}

// The byte makes accept return an empty descriptor, which ends the loop in acceptor_. After the
// join no new connection can start while the members are destroyed.
Socks5Proxy::~Socks5Proxy() {
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(wake_.write_end.get(), &byte, 1);
  acceptor_.join();
}

std::vector<std::string> Socks5Proxy::destinations() const {
  std::lock_guard lock(mutex_);
  return destinations_;
}

int Socks5Proxy::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

void Socks5Proxy::refuse() {
  std::lock_guard lock(mutex_);
  ++refused_;
}

bool Socks5Proxy::logIn(const tcp::Stream& client) {
  const std::string greeting = receiveExactly(client, 2);
  const std::string methods = receiveExactly(client, sizeAt(greeting, 1));
  if (methods.find('\2') == std::string::npos) {
    refuse();
    client.send(std::string{5, char(0xff)}, WAIT);
    return false;
  }
  client.send(std::string{5, 2}, WAIT);
  const std::string head = receiveExactly(client, 2);
  const std::string user = receiveExactly(client, sizeAt(head, 1));
  // The inner call reads the length byte, the outer one as many bytes as it says.
  const std::string password = receiveExactly(client, sizeAt(receiveExactly(client, 1), 0));
  const bool right = head[0] == 1 && user == user_ && password == password_;
  // Counted before the answer, which a client may wait for to ask the count.
  if (!right) refuse();
  client.send(std::string{1, right ? char(0) : char(1)}, WAIT);
  return right;
}

void Socks5Proxy::serve(tcp::Stream client) {
  if (!logIn(client)) return;
  const std::string request = receiveExactly(client, 4);
  std::string destination;
  if (request[3] == 3) {
    const std::string name = receiveExactly(client, sizeAt(receiveExactly(client, 1), 0));
    destination = fmt::format("{}:{}", name, portOf(receiveExactly(client, 2)));
  } else {
    const std::string address = receiveExactly(client, request[3] == 1 ? 4 : 16);
    destination = fmt::format(
        "#{}:{}",
        address.size() == 4 ? fmt::format("{}.{}.{}.{}", sizeAt(address, 0), sizeAt(address, 1),
                                          sizeAt(address, 2), sizeAt(address, 3))
                            : std::string("ipv6"),
        portOf(receiveExactly(client, 2)));
  }
  {
    // Recorded before the connection is tried, so a request that then fails is listed too.
    std::lock_guard lock(mutex_);
    destinations_.push_back(destination);
  }
  std::optional<tcp::Stream> target;
  try {
    target.emplace(tcp::Stream::connect(tcp::LOOPBACK, targetPort_, WAIT));
  } catch (const std::exception&) {
    client.send(FAILED, WAIT);
    return;
  }
  client.send(SUCCEEDED, WAIT);
  client.exchange_with(*target, wake_.read_end, WAIT);
}

}  // namespace qm::standin
