/*
 * Serves HTTP with one thread and one request per connection. Server::serve accepts sockets and
 * gives each to Connections::start, whose thread runs `converse`: a Connection reads the head, the
 * handler takes the body and answers through the Exchange interface, and what input remains is
 * drained before closing. Bytes not yet parsed wait in `unparsed_`, which reading the head fills
 * and reading the body goes on with. Server::shutdown gives the threads some time to finish, then
 * cuts off those that remain.
 */
#include "common/http_server.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <fmt/core.h>

#include "common/clock.h"
#include "common/error.h"
#include "common/number.h"
#include "common/regex.h"
#include "common/text.h"

namespace qm::http {
namespace {

namespace beast = boost::beast::http;
using Parser = beast::request_parser<beast::string_body>;

constexpr std::size_t MAX_FIELD_LINE = 65'000;  // Beast cannot hold a field of 64 KiB
constexpr std::size_t RECEIVE_SIZE = 16'384;
constexpr std::size_t SEND_SLICE = 8192;
constexpr Duration DRAIN_TIMEOUT = 5s;
constexpr Duration OVERLOAD_PAUSE = 50ms;

std::string_view reason(int status) {
  return beast::obsolete_reason(beast::int_to_status(static_cast<unsigned>(status)));
}

class Connection final : public Exchange {
 public:
  Connection(const tcp::Stream& stream, const std::string& server_name, const Headers& always,
             const Limits& limits)
      : stream_(stream),
        server_name_(server_name),
        always_(always),
        limits_(limits),
        started_(std::chrono::steady_clock::now()),
        request_deadline_(deadline_after(started_, limits.request)) {}

  const std::string& method() const override { return method_; }
  const std::string& target() const override { return target_; }
  const Headers& headers() const override { return headers_; }
  std::string client() const override { return stream_.peer(); }
  bool responded() const override { return responded_; }

  // False when there is no request to handle; a malformed one has then been answered.
  bool read_head() {
    // The head must be in by whichever comes first, the limit for heads or the one for the whole
    // request.
    const Instant deadline = std::min(started_ + limits_.head, request_deadline_);
    while (true) {
      const boost::beast::error_code error = parse_head();
      if (!error) {
        // The time to write starts here, so it also covers the handler's work.
        write_deadline_ = deadline_after(std::chrono::steady_clock::now(), limits_.write);
        return true;
      }
      if (error != beast::error::need_more) {
        refuse(error == beast::error::header_limit ? 431 : 400);
        return false;
      }
      if (!receive(deadline - std::chrono::steady_clock::now())) return false;
    }
  }

  std::string read_body(std::size_t limit) override {
    // Comes before the 100 Continue, so that a client that declares too long a body is not invited
    // to send it.
    check_declared_length(limit);
    if (text::equals_ignoring_case(find_header(headers_, "Expect").value_or(""), "100-continue")) {
      stream_.send("HTTP/1.1 100 Continue\r\n\r\n", wait(write_deadline_));
    }
    std::string& body = parser_->get().body();
    while (!parser_->is_done()) {
      const boost::beast::error_code error = unparsed_.empty() ? beast::error::need_more : parse();
      if (error && error != beast::error::need_more) throw MalformedBody(error.message());
      // The parser's own body limit is off, so this is where a body without a declared length,
      // such as a chunked one, is bounded. The second test bounds input that the parser has not
      // consumed.
      if (body.size() > limit || unparsed_.size() > limits_.head_size + RECEIVE_SIZE) {
        throw BodyTooLarge();
      }
      if (error && !receive(wait(request_deadline_))) break;
    }
    return std::move(body);
  }

  void respond(int status, const Headers& headers, std::string_view body) override {
    // Marked before sending: when a send fails halfway, `handle` must not start a second answer.
    if (std::exchange(responded_, true)) throw std::logic_error("the request is answered already");
    std::string head =
        fmt::format("HTTP/1.0 {} {}\r\nServer: {}\r\nDate: {}\r\n", status, reason(status),
                    server_name_, format_utc(Clock::system().now(), "%a, %d %b %Y %H:%M:%S GMT"));
    for (const Header& header : always_) head += header_line(header) + "\r\n";
    for (const Header& header : headers) head += header_line(header) + "\r\n";
    // A handler's own length stands, as an answer to HEAD needs when it passes no body.
    if (!find_header(headers, "Content-Length")) {
      head += fmt::format("Content-Length: {}\r\n", body.size());
    }
    stream_.send(head + "\r\n", wait(write_deadline_));
    if (method_ == "HEAD") return;
    // Each slice gets a wait of its own, so a slow client can go on as long as it keeps taking
    // data before the deadline: 20000 bytes go as 8192, 8192 and 3616.
    for (std::size_t sent = 0; sent < body.size(); sent += SEND_SLICE) {
      stream_.send(body.substr(sent, SEND_SLICE), wait(write_deadline_));
    }
  }

  // Closing a socket with unread bytes resets it, and the client would lose the answer.
  void drain() {
    stream_.finish_sending();
    const Instant deadline = std::chrono::steady_clock::now() + DRAIN_TIMEOUT;
    do {
      unparsed_.clear();
    } while (std::chrono::steady_clock::now() < deadline && receive(DRAIN_TIMEOUT));
  }

 private:
  // A limit of zero or less means none, for which Instant::max() stands.
  static Instant deadline_after(Instant start, Duration limit) {
    return limit > Duration::zero() ? start + limit : Instant::max();
  }

  // The time for one wait on the client: its own limit, cut short by the deadline.
  Duration wait(Instant deadline) const {
    if (deadline == Instant::max()) return limits_.wait;
    return std::min(limits_.wait, std::max(Duration::zero(),
                                           Duration(deadline - std::chrono::steady_clock::now())));
  }

  bool receive(Duration timeout) {
    std::array<char, RECEIVE_SIZE> buffer;
    const std::string_view bytes = stream_.receive(buffer, timeout);
    unparsed_ += bytes;
    return !bytes.empty();
  }

  boost::beast::error_code parse() {
    boost::beast::error_code error;
    unparsed_.erase(0, parser_->put(boost::asio::buffer(unparsed_), error));
    return error;
  }

  boost::beast::error_code parse_head() {
    // For "GET / HTTP/1.0\r\n\r\n" this is 14. Without the blank line it is npos, and `head` is
    // all that has arrived, so the limits hold for incomplete heads too.
    const std::size_t size = unparsed_.find("\r\n\r\n");
    const std::size_t head = std::min(size, unparsed_.size());
    if (head > limits_.head_size ||
        longest_line(std::string_view(unparsed_).substr(0, head)) > MAX_FIELD_LINE) {
      return beast::error::header_limit;
    }
    if (unparsed_.empty()) return beast::error::need_more;
    // Two more bytes take in the line break of the last field, which the pattern needs to see.
    if (size != std::string::npos) withhold_invalid_length(size + 2);

    // Parsing an incomplete head refuses what is no HTTP without waiting for its end.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(limits_.head_size + 4, std::numeric_limits<std::uint32_t>::max())));
    // `read_body` applies the limit that the handler chooses; Beast's default could otherwise get
    // in first.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::beast::error_code error;
    const std::size_t used = parser_->put(boost::asio::buffer(unparsed_), error);
    // A bad length can be withheld only once the head is complete, so wait for the rest.
    if (error == beast::error::bad_content_length && size == std::string::npos) {
      return beast::error::need_more;
    }
    if (error) return error;

    unparsed_.erase(0, used);
    method_ = parser_->get().method_string();
    target_ = parser_->get().target();
    for (const auto& field : parser_->get())
      headers_.push_back({field.name_string(), field.value()});
    return {};
  }

  static std::size_t longest_line(std::string_view head) {
    std::size_t longest = 0;
    while (!head.empty()) {
      const std::size_t end = std::min(head.find("\r\n"), head.size());
      longest = std::max(longest, end);
      head.remove_prefix(std::min(end + 2, head.size()));
    }
    return longest;
  }

  // Beast refuses the whole request for a bad length; the handler is to word that answer.
  void withhold_invalid_length(std::size_t head_size) {
    // Matches a length that is not 1 to 18 digits, with blanks around them allowed: "12" stays,
    // while "abc", "-1" and 19 digits are taken out. Eighteen digits always fit 64 bits.
    static const Regex INVALID_LENGTH(
        R"((?i)\r\n(Content-Length):(?![ \t]*+[0-9]{1,18}[ \t]*+\r)(.*?)(?=\r\n))");
    if (const auto found =
            INVALID_LENGTH.search(std::string_view(unparsed_).substr(0, head_size))) {
      headers_.push_back({std::string((*found)[1]), std::string(text::trim((*found)[2]))});
      length_withheld_ = true;
      // The match begins with the break before the field and stops before the one after it, so
      // "Host: a\r\nContent-Length: x\r\n" becomes "Host: a\r\n".
      unparsed_.erase(found->start(), (*found)[0].size());
    }
  }

  void check_declared_length(std::size_t limit) const {
    const std::optional<std::int64_t> length =
        number::parse_saturated(find_header(headers_, "Content-Length").value_or("0"));
    // A plain comparison would turn -1 into a huge unsigned number. Size is tested first, so a
    // withheld length that reads as too large is reported as that.
    if (length && std::cmp_greater(*length, limit)) throw BodyTooLarge();
    if (length_withheld_) throw MalformedBody("invalid Content-Length");
  }

  const tcp::Stream& stream_;
  const std::string& server_name_;
  const Headers& always_;
  const Limits& limits_;
  const Instant started_;
  const Instant request_deadline_;
  Instant write_deadline_ = Instant::max();
  std::string unparsed_;
  std::optional<Parser> parser_;
  std::string method_;
  std::string target_;
  Headers headers_;
  bool length_withheld_ = false;
  bool responded_ = false;
};

void report(const std::exception& error) {
  std::fputs(fmt::format("http: {}\n", describe(error)).c_str(), stderr);
}

void handle(Connection& connection, const Server::Handler& handler) {
  try {
    handler(connection);
  } catch (const std::exception& error) {
    report(error);
    if (!connection.responded()) connection.refuse(500);
  }
}

void converse(const tcp::Stream& stream, const std::string& name, const Headers& always,
              const Limits& limits, const Server::Handler& handler) {
  try {
    Connection connection(stream, name, always, limits);
    if (connection.read_head()) handle(connection, handler);
    connection.drain();
  } catch (const std::system_error&) {
    // The client left or fell silent, which browsers do all the time.
  } catch (const std::exception& error) {
    report(error);
  }
}

}  // namespace

void Exchange::refuse(int status) {
  respond(status, {{"Content-Type", "text/plain; charset=utf-8"}},
          fmt::format("{} {}\n", status, reason(status)));
}

// The open connections, each with its thread.
class Server::Connections {
 public:
  ~Connections() { cut(); }

  bool wait_until_idle(Duration limit) {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, limit, [this] {
      return std::none_of(entries_.begin(), entries_.end(),
                          [](const Entry& entry) { return entry.stream.has_value(); });
    });
  }

  // Ends every connection and waits for its thread.
  void cut() {
    std::unique_lock lock(mutex_);
    // The lock keeps a thread from destroying its stream while it is interrupted here.
    for (const Entry& entry : entries_) {
      if (entry.stream) entry.stream->interrupt();
    }
    std::list<Entry> ended;
    ended.swap(entries_);
    // Each thread takes the mutex at its end, so joining with it held would deadlock.
    lock.unlock();
    for (Entry& entry : ended) entry.thread.join();
  }

  // Only the serving thread calls it.
  void start(Descriptor socket, std::function<void(const tcp::Stream&)> work) {
    // The thread keeps the entry's address, which splicing a list node leaves unchanged.
    std::list<Entry> added(1);
    Entry& entry = added.front();
    entry.stream.emplace(std::move(socket));
    entry.thread = std::jthread([this, &entry, run = std::move(work)] {
      run(*entry.stream);
      const std::lock_guard lock(mutex_);
      entry.stream.reset();
      finished_.notify_all();
    });
    const std::lock_guard lock(mutex_);
    // Destroying an entry joins its thread. That cannot block on the mutex, as the thread emptied
    // its stream under it and has nothing left to lock.
    entries_.remove_if([](const Entry& other) { return !other.stream; });
    entries_.splice(entries_.end(), added);
  }

 private:
  struct Entry {
    std::optional<tcp::Stream> stream;  // empty once the thread has finished with it
    std::jthread thread;
  };

  std::mutex mutex_;
  std::condition_variable finished_;
  std::list<Entry> entries_;
};

Server::Server(const std::string& host, int port, std::string name, Limits limits, Headers always)
    : listener_(host, port),
      name_(std::move(name)),
      always_(std::move(always)),
      limits_(limits),
      connections_(std::make_unique<Connections>()) {}

Server::~Server() = default;

void Server::serve(const Handler& handler, const Context& context) {
  const Pipe wake = Pipe::open();
  // Writing to the pipe ends the wait in `accept`. Declared after the pipe, so it is unregistered
  // before the pipe closes.
  const std::stop_callback on_end(context.token(), [&] { wake.write_end.write_all("."); });
  while (!context.done()) {
    try {
      Descriptor socket = listener_.accept(wake.read_end);
      if (!socket) return;
      // The handler is copied, because connections may go on after `serve` has returned.
      connections_->start(std::move(socket), [this, handler](const tcp::Stream& stream) {
        converse(stream, name_, always_, limits_, handler);
      });
    } catch (const std::system_error& error) {
      // Out of descriptors or threads: they come back as connections end.
      report(error);
      // Keeps a lasting failure from spinning: at most about 20 tries a second.
      Clock::system().sleep(context, OVERLOAD_PAUSE);
    }
  }
}

// The result tells whether all connections ended by themselves in time. `cut` interrupts the rest
// and joins their threads. Call it once `serve` has returned, as a connection started later would
// escape the cut.
bool Server::shutdown(Duration limit) {
  const bool finished = connections_->wait_until_idle(limit);
  connections_->cut();
  return finished;
}

}  // namespace qm::http
