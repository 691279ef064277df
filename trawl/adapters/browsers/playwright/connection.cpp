/*
 * Runs the Playwright driver as a child process and talks to it in JSON frames over its standard
 * input and output. A call registers a slot under a new id, writes its frame and sleeps until the
 * reader thread has filled the slot, the driver has ended, the context is done or the time is up.
 * The same reader thread applies the driver's events to a table of live objects, which Initializer
 * and IsClosed look into. A second thread logs what the driver writes to its errors. The two
 * functions at the end translate values to and from the tagged form that Playwright uses for
 * script arguments and results.
 */
#include "trawl/adapters/browsers/playwright/connection.h"

#include <array>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "common/descriptor.h"
#include "common/error.h"
#include "common/files.h"
#include "common/process.h"
#include "common/signals.h"
#include "common/text.h"

namespace qm::trawl::playwright {
namespace {

// Beyond the driver's own time-out, for a driver that stopped answering at all.
constexpr Duration ANSWER_MARGIN = 30s;
// Both reading threads look for a stop request at least this often while the driver is silent.
constexpr Duration POLL = 200ms;
// 512 MiB. A length above this is taken as a broken stream, so a bad prefix cannot make the reader
// collect bytes without end.
constexpr std::uint32_t MAX_FRAME = 512u << 20;

// The slot of one waiting call. While done is false the other fields mean nothing; once it is
// true, a name or message of an error marks a failure, and both empty mean success.
struct Answer {
  bool done = false;
  json::Object result;
  std::string errorName;
  std::string errorMessage;
};

// The driver's message without the call log that it appends.
std::string shortMessage(std::string_view message) {
  // Without a log the search gives npos, and substr then keeps the whole message.
  const std::size_t log = message.find("\nCall log:");
  return std::string(text::trim(message.substr(0, log)));
}

// The name is checked first, so a time-out whose text also mentions a closed page stays a
// time-out. Closing has no name of its own here and is recognized by the wording, which ties this
// list to the driver's messages.
[[noreturn]] void throwFailure(const Answer& answer) {
  const std::string message = shortMessage(answer.errorMessage);
  if (answer.errorName == "TimeoutError") throw BrowserTimeout(message);
  for (const char* closed : {"has been closed", "Target closed", "Target crashed", "crashed",
                             "Browser closed", "Connection closed"}) {
    if (text::contains(message, closed)) throw BrowserClosed(message);
  }
  throw BrowserError(message);
}

// Four bytes of length, lowest first, then the JSON. A body of 300 bytes gets the prefix 44, 1, 0,
// 0, since 300 = 1 * 256 + 44.
std::string frame(const json::Object& message) {
  const std::string body = json::write(message, json::COMPACT);
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((size >> shift) & 0xff);
  return out + body;
}

std::string guidOf(const json::Value& reference) {
  return json::to_text(json::member(reference, "guid"));
}

}  // namespace

// Shared by the calling threads and the two readers. It lives behind a pointer that the reader
// threads use, so both must be joined before it goes; Close does that.
struct Connection::State {
  const logging::Logger& logger;
  files::TempDir temporary;  // the driver's TMPDIR
  Descriptor input;          // the driver's standard input
  Descriptor output;         // and its output and errors, read here
  Descriptor errors;
  std::unique_ptr<process::Child> child;
  std::jthread reader;
  std::jthread errorReader;

  // Keeps the frames of concurrent calls from mixing in the pipe. It is apart from the other mutex
  // so that the reader can go on delivering answers while a writer is blocked on a full pipe.
  std::mutex writing;
  // Guards the answers, the last id, the object tables and dead; changed is notified for what
  // happens under it.
  mutable std::mutex mutex;
  std::condition_variable_any changed;
  // Holds an entry for each call that still waits. Call keeps a reference into it while other
  // calls add and erase theirs, which a std::map allows and a container that moves its elements
  // would not.
  std::map<std::int64_t, Answer> answers;
  std::int64_t lastId = 0;
  // The driver's objects that are alive, and those of them that closed or crashed. A disposed
  // object takes the objects that it created with it, so that what is kept stays bounded by what
  // the browser holds open.
  std::map<std::string, json::Object> objects;
  // Children and parents record the same links in both directions, so a change to one needs the
  // matching change to the other.
  std::map<std::string, std::set<std::string>> children;
  std::map<std::string, std::string> parents;
  // Only guids that are also in objects; dispose removes them from both.
  std::set<std::string> closed;
  // Set once and never cleared: a connection whose driver has ended is not revived.
  bool dead = false;
  std::atomic<bool> stopping{false};
  std::once_flag closing;

  explicit State(const logging::Logger& log) : logger(log) {}

  void read(std::stop_token stop);
  void readErrors(std::stop_token stop);
  void dispatch(const json::Object& message);
  void end();
  void dispose(const std::string& guid);
};

// The caller holds the mutex. The object is first unlinked from its parent; then the tree below it
// is taken down with a list of pending guids. If a context holds pages A and B, disposing of the
// context queues A and B, and each of them queues its own children in turn.
void Connection::State::dispose(const std::string& guid) {
  if (const auto parent = parents.find(guid); parent != parents.end()) {
    if (const auto siblings = children.find(parent->second); siblings != children.end()) {
      siblings->second.erase(guid);
    }
  }
  std::vector<std::string> pending = {guid};
  while (!pending.empty()) {
    const std::string next = std::move(pending.back());
    pending.pop_back();
    objects.erase(next);
    closed.erase(next);
    parents.erase(next);
    if (const auto found = children.find(next); found != children.end()) {
      // The children are copied to the list before their entry, which holds them, is erased.
      pending.insert(pending.end(), found->second.begin(), found->second.end());
      children.erase(found);
    }
  }
}

void Connection::State::end() {
  std::lock_guard lock(mutex);
  dead = true;
  changed.notify_all();
}

// Collects bytes until whole frames are there, since one read may bring part of a frame or
// several. With a length of 300 and only 100 bytes of body so far, the bytes stay in the buffer
// for the next round. A bad length or bad JSON ends the reading, because the start of the next
// frame can no longer be relied on.
void Connection::State::read(std::stop_token stop) {
  std::string buffer;
  std::array<char, 64 * 1024> chunk;
  try {
    while (!stop.stop_requested()) {
      if (!output.wait_readable(POLL)) continue;
      const std::string_view got = output.read_some(chunk);
      if (got.empty()) break;
      buffer += got;
      std::size_t at = 0;
      while (buffer.size() - at >= 4) {
        std::uint32_t size = 0;
        // From the highest byte down, the reverse of frame: 44, 1, 0, 0 gives 300.
        for (int i = 3; i >= 0; --i)
          size = (size << 8) | static_cast<unsigned char>(buffer[at + i]);
        if (size > MAX_FRAME) throw BrowserError("the browser driver sent a frame too large");
        if (buffer.size() - at - 4 < size) break;
        const std::optional<json::Object> message =
            json::parse_object(std::string_view(buffer).substr(at + 4, size));
        if (!message) throw BrowserError("the browser driver sent a frame that is not JSON");
        dispatch(*message);
        at += 4 + size;
      }
      // Drops the handled frames in one go after the loop, so the rest of the buffer is moved once
      // per read and not once per frame.
      buffer.erase(0, at);
    }
  } catch (const std::exception& error) {
    logger.Error("the browser driver cannot be read", {{"error", json::Value(error.what())}});
  }
  // Reached after a stop, the end of the output or an error alike; without it, calls without a
  // time limit would go on waiting for a driver that nobody reads.
  end();
}

// Reading also keeps the pipe from filling up, which would block the driver in a write. Text is
// held back until its line is complete.
void Connection::State::readErrors(std::stop_token stop) {
  std::string pending;
  std::array<char, 8192> chunk;
  try {
    while (!stop.stop_requested()) {
      if (!errors.wait_readable(POLL)) continue;
      const std::string_view got = errors.read_some(chunk);
      if (got.empty()) break;
      pending += got;
      for (std::size_t end = pending.find('\n'); end != std::string::npos;
           end = pending.find('\n')) {
        const std::string_view line = text::trim(std::string_view(pending).substr(0, end));
        if (!line.empty()) logger.Warn("browser driver", {{"output", json::Value(line)}});
        pending.erase(0, end + 1);
      }
    }
  } catch (const std::exception&) {
    // What the driver says on its errors is for diagnosis only.
  }
}

// Runs on the reader thread and holds the mutex throughout, so other threads see each message
// applied whole. A message with an integer id answers a call; one without is an event about the
// object named by guid.
void Connection::State::dispatch(const json::Object& message) {
  std::lock_guard lock(mutex);
  if (const json::Value& id = json::member(message, "id"); id.is_int64()) {
    const auto found = answers.find(id.as_int64());
    if (found == answers.end()) return;  // a call whose caller stopped waiting
    Answer& answer = found->second;
    answer.done = true;
    if (const json::Value& failure = json::member(message, "error"); !failure.is_null()) {
      const json::Value& error = json::member(failure, "error");
      answer.errorName = json::to_text(json::member(error, "name"));
      answer.errorMessage = json::to_text(json::member(error, "message"));
      // Gives every failure a text, because Call recognizes a failure by a name or message that is
      // not empty.
      if (answer.errorMessage.empty())
        answer.errorMessage = "the browser refused: " + json::write(failure, json::COMPACT);
    } else if (const json::Value& result = json::member(message, "result"); result.is_object()) {
      answer.result = result.as_object();
    }
    changed.notify_all();
    return;
  }
  const std::string guid = json::to_text(json::member(message, "guid"));
  const std::string method = json::to_text(json::member(message, "method"));
  const json::Value& params = json::member(message, "params");
  // The message's own guid is the parent here; the new object's guid is in the parameters. The
  // type is stored beside the initializer's members under a key of its own.
  if (method == "__create__") {
    const json::Value& initializer = json::member(params, "initializer");
    json::Object object = initializer.is_object() ? initializer.as_object() : json::Object();
    object["__type__"] = json::member(params, "type");
    const std::string created = json::to_text(json::member(params, "guid"));
    objects[created] = std::move(object);
    children[guid].insert(created);
    parents[created] = guid;
  } else if (method == "__adopt__") {
    const std::string adopted = json::to_text(json::member(params, "guid"));
    // Moves the object to the parent that sent the message, so that disposing of the old parent
    // later leaves it alive. The old link is erased first, while the old parent's guid is still
    // known. An object that is not in the table is ignored.
    if (const auto parent = parents.find(adopted); parent != parents.end()) {
      children[parent->second].erase(adopted);
      parent->second = guid;
      children[guid].insert(adopted);
    }
  } else if (method == "__dispose__") {
    dispose(guid);
    changed.notify_all();
  } else if ((method == "close" || method == "crash") && objects.contains(guid)) {
    closed.insert(guid);
    changed.notify_all();
  } else if (method == "navigated") {
    const auto found = objects.find(guid);
    // Overwrites the address given at creation, so Initializer returns the current one.
    if (found != objects.end()) found->second["url"] = json::member(params, "url");
  }
}

Connection::Connection(const Installation& installation, const logging::Logger& logger)
    : state_(std::make_unique<State>(logger)) {
  // Otherwise a write to a driver that has exited would end this whole process with SIGPIPE; now
  // it fails with an error, which send turns into BrowserClosed.
  ignore_broken_pipes();
  Pipe input = Pipe::open();
  Pipe output = Pipe::open();
  Pipe errors = Pipe::open();
  process::Command command;
  command.argv = {installation.Node.string(), installation.Cli.string(), "run-driver"};
  command.environment["TMPDIR"] = state_->temporary.path().string();
  // The folder of browsers matters only when the installation names no browser itself.
  if (installation.Browser.empty()) {
    command.environment["PLAYWRIGHT_BROWSERS_PATH"] = BrowsersFolder().string();
  }
  command.input = input.read_end.get();
  command.output = output.write_end.get();
  command.errors = errors.write_end.get();
  // A session of its own gives the driver its own process group, so the signals in Close reach its
  // browsers but not this process.
  command.new_session = true;
  try {
    state_->child = std::make_unique<process::Child>(command);
  } catch (const std::exception& error) {
    throw BrowserError(fmt::format("cannot start the browser driver: {}", error.what()));
  }
  // All three descriptors are in place before the threads start, as the readers use them without a
  // lock.
  state_->input = std::move(input.write_end);
  state_->output = std::move(output.read_end);
  state_->errors = std::move(errors.read_end);
  state_->reader = std::jthread([this](std::stop_token stop) { state_->read(stop); });
  state_->errorReader = std::jthread([this](std::stop_token stop) { state_->readErrors(stop); });

  try {
    // The empty guid addresses the driver's root. The answer only refers to the playwright object
    // by guid; its content must already have come in a create event, which the reader has applied
    // because it handles frames in order.
    const json::Object root = Call({}, "", "initialize", {{"sdkLanguage", "javascript"}}, 60s);
    const json::Value playwright = Initializer(guidOf(json::member(root, "playwright")));
    chromium_ = guidOf(json::member(playwright, "chromium"));
    if (chromium_.empty()) throw BrowserError("the browser driver offers no Chromium");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the driver and the
    // threads are ended here.
    Close();
    throw;
  }
}

Connection::~Connection() { Close(); }

// Returns the id under which the answer will come. With answered set, the caller must wait for the
// slot and erase it, as Call does.
std::int64_t Connection::send(const std::string& guid, const std::string& method,
                              json::Object params, Duration timeout, bool answered) {
  State& state = *state_;
  std::int64_t id = 0;
  {
    std::lock_guard lock(state.mutex);
    if (state.dead) throw BrowserClosed("the browser driver has ended");
    id = ++state.lastId;
    // The slot has to exist before the frame is written: the answer may arrive at once, and
    // dispatch drops answers without a slot.
    if (answered) state.answers[id];
  }
  const double milliseconds = std::chrono::duration<double, std::milli>(timeout).count();
  // The pinned driver reads a call's time limit from its parameters, and ignores it where the
  // call takes none.
  if (!params.contains("timeout")) params["timeout"] = milliseconds;
  const std::string bytes = frame({{"id", id},
                                   {"guid", guid},
                                   {"method", method},
                                   {"params", std::move(params)},
                                   {"metadata", json::Object{{"timeout", milliseconds}}}});
  try {
    // The id was taken under the other mutex, so frames may reach the driver out of the order of
    // their ids; answers are matched by id, not by order.
    std::lock_guard lock(state.writing);
    state.input.write_all(bytes);
  } catch (const std::system_error&) {
    std::lock_guard lock(state.mutex);
    // No answer will come, and nobody else would remove the slot.
    state.answers.erase(id);
    throw BrowserClosed("the browser driver has ended");
  }
  return id;
}

// Leaves no slot, so dispatch drops the answer, even one that reports an error. Only a driver
// known to have ended, or a failed write, shows here.
void Connection::Post(const std::string& guid, const std::string& method, json::Object params,
                      Duration timeout) {
  send(guid, method, std::move(params), timeout, false);
}

json::Object Connection::Call(const Context& context, const std::string& guid,
                              const std::string& method, json::Object params, Duration timeout) {
  State& state = *state_;
  const std::int64_t id = send(guid, method, std::move(params), timeout, true);
  std::unique_lock lock(state.mutex);
  Answer& answer = state.answers[id];
  // The end of the driver also wakes the call, since its answer can no longer come.
  const auto ready = [&] { return answer.done || state.dead; };
  // A limit of 30 s waits up to 60 s here, so the driver's own time-out normally arrives first,
  // with its better message. Zero or less means no limit: only an answer, the end of the driver or
  // the context ends the wait.
  if (timeout > Duration::zero()) {
    state.changed.wait_until(lock, context.token(),
                             std::chrono::steady_clock::now() + timeout + ANSWER_MARGIN, ready);
  } else {
    state.changed.wait(lock, context.token(), ready);
  }
  // Moved out first, because the erase destroys the slot that the reference points to.
  const Answer taken = std::move(answer);
  state.answers.erase(id);
  lock.unlock();
  // An answer that did arrive counts even if the context is done by now. Without one, a finished
  // context is reported before an ended driver, and only what remains is a time-out.
  if (!taken.done) {
    context.throw_if_done();
    if (state.dead) throw BrowserClosed("the browser driver has ended");
    throw BrowserTimeout(fmt::format("the browser driver did not answer {} in time", method));
  }
  if (!taken.errorName.empty() || !taken.errorMessage.empty()) throwFailure(taken);
  return taken.result;
}

// Returns a copy, so the caller can read it without the lock while events go on changing the
// table. An unknown or disposed guid gives null.
json::Value Connection::Initializer(const std::string& guid) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->objects.find(guid);
  return found == state_->objects.end() ? json::Value() : json::Value(found->second);
}

// An object that is no longer in the table, or never was, counts as closed, as does every object
// once the driver has ended.
bool Connection::IsClosed(const std::string& guid) const {
  std::lock_guard lock(state_->mutex);
  return state_->dead || state_->closed.contains(guid) || !state_->objects.contains(guid);
}

bool Connection::IsAlive() const {
  std::lock_guard lock(state_->mutex);
  return !state_->dead;
}

// Can be called again, as the destructor does after an explicit call; a second caller waits for
// the first to finish. A driver that ignores everything is killed after 10 s and another 5 s.
void Connection::Close() {
  State& state = *state_;
  std::call_once(state.closing, [&state] {
    if (state.child) {
      // A driver whose input ends closes its browsers and exits; one that does not is ended by
      // signals to its process group, which also reach the browsers.
      state.input.close();
      if (!state.child->wait_for(10s)) {
        state.child->signal_group(SIGTERM);
        if (!state.child->wait_for(5s)) {
          state.child->signal_group(SIGKILL);
          state.child->wait();
        }
      }
    }
    // Assigning an empty jthread asks the old one to stop and joins it, so after these two lines
    // no thread uses the state.
    state.reader = {};
    state.errorReader = {};
    state.end();
  });
}

// Wraps each value in an object whose key names its type. {"x": [1, true]} becomes an "o" with id
// 1, whose member x is an "a" with id 2 that holds {"n": 1.0} and {"b": true}.
json::Object SerializeArgument(const json::Value& value) {
  std::int64_t ids = 0;
  const std::function<json::Value(const json::Value&)> serialize =
      [&](const json::Value& v) -> json::Value {
    switch (v.kind()) {
      case boost::json::kind::null:
        return json::Object{{"v", "null"}};
      case boost::json::kind::bool_:
        return json::Object{{"b", v.as_bool()}};
      case boost::json::kind::int64:
      case boost::json::kind::uint64:
      case boost::json::kind::double_:
        return json::Object{{"n", json::to_real(v).value_or(0)}};
      case boost::json::kind::string:
        return json::Object{{"s", v.as_string()}};
      case boost::json::kind::array: {
        json::Array items;
        // Taken before the items are serialized, so a container's number is lower than those
        // inside it. Arrays and objects share one count, which keeps the ids unique within an
        // argument.
        const std::int64_t id = ++ids;
        for (const json::Value& item : v.as_array()) items.push_back(serialize(item));
        return json::Object{{"a", std::move(items)}, {"id", id}};
      }
      case boost::json::kind::object: {
        json::Array members;
        const std::int64_t id = ++ids;
        for (const auto& member : v.as_object()) {
          members.push_back(json::Object{{"k", member.key()}, {"v", serialize(member.value())}});
        }
        return json::Object{{"o", std::move(members)}, {"id", id}};
      }
    }
    return json::Object{{"v", "undefined"}};
  };
  return {{"value", serialize(value)}, {"handles", json::Array()}};
}

// Undoes the tagging, without the ids. Dates, addresses and big integers come back as the plain
// value under their tag, not as a type of their own.
json::Value ParseSerialized(const json::Value& serialized) {
  if (!serialized.is_object()) return nullptr;
  const json::Object& value = serialized.as_object();
  // Tests whether the tag is there, not its value, so 0, false and an empty string are returned as
  // they are.
  if (const auto* number = value.if_contains("n")) return *number;
  if (const auto* boolean = value.if_contains("b")) return *boolean;
  if (const auto* text = value.if_contains("s")) return *text;
  if (const auto* date = value.if_contains("d")) return *date;
  if (const auto* url = value.if_contains("u")) return *url;
  if (const auto* big = value.if_contains("bi")) return *big;
  if (const auto* items = value.if_contains("a")) {
    json::Array array;
    for (const json::Value& item : json::elements(*items)) array.push_back(ParseSerialized(item));
    return array;
  }
  if (const auto* members = value.if_contains("o")) {
    json::Object object;
    for (const json::Value& member : json::elements(*members)) {
      // If a key occurs twice, the later member wins.
      object[json::to_text(json::member(member, "k"))] = ParseSerialized(json::member(member, "v"));
    }
    return object;
  }
  // null, undefined, the numbers that JSON cannot hold, handles, references and errors.
  return nullptr;
}

}  // namespace qm::trawl::playwright
