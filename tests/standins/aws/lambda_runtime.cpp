/*
 * Serves "/next" requests from the event list in order and files the posted answers under their
 * invocation id, where `wait` looks for them. One mutex guards the cursor, the replies and the
 * ending flag, and one condition variable wakes both a waiting test and the parked requests.
 */
#include "tests/standins/aws/lambda_runtime.h"

namespace qm::standin {

LambdaRuntime::LambdaRuntime(std::vector<std::string> events)
    : events_(std::move(events)), server_([this](http::Exchange& exchange) { handle(exchange); }) {}

LambdaRuntime::~LambdaRuntime() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
}

std::string LambdaRuntime::host() const {
  return server_.url().substr(std::string("http://").size());
}

std::map<std::string, std::string> LambdaRuntime::wait(std::size_t count, Duration limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return replies_.size() >= count; });
  return replies_;
}

void LambdaRuntime::handle(http::Exchange& exchange) {
  const std::string target = exchange.target();
  std::unique_lock lock(mutex_);
  if (target.ends_with("/next")) {
    if (next_ < events_.size()) {
      const std::string id = "req-" + std::to_string(next_);
      exchange.respond(200, {{"Lambda-Runtime-Aws-Request-Id", id}}, events_[next_++]);
      return;
    }
    // The wait gives up the mutex, so answers can still be posted while a request is parked; the
    // destructor ends it early.
    changed_.wait_for(lock, 120s, [&] { return ending_; });
    return;
  }
  const std::string prefix = "/2018-06-01/runtime/invocation/";
  if (!target.starts_with(prefix)) return exchange.refuse(404);
  const std::string rest = target.substr(prefix.size());
  const std::string id = rest.substr(0, rest.find('/'));
  // A slow body must not hold up the other requests or `wait`.
  lock.unlock();
  const std::string body = exchange.read_body(1 << 20);
  lock.lock();
  replies_[id] = (rest.ends_with("/response") ? "response " : "error ") + body;
  exchange.respond(202, {}, "");
  changed_.notify_all();
}

}  // namespace qm::standin
