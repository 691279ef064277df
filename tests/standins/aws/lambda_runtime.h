// The Lambda Runtime API on loopback, for tests: it hands out the given events, one to each
// "next" request, as the invocations "req-0", "req-1" …, records what the function answers, and
// then keeps further "next" requests waiting, as Lambda does.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/duration.h"
#include "common/testing/loopback.h"

namespace qm::standin {

class LambdaRuntime {
 public:
  explicit LambdaRuntime(std::vector<std::string> events);
  ~LambdaRuntime();

  // AWS_LAMBDA_RUNTIME_API for it: "host:port".
  std::string host() const;
  // The answers by invocation, "response <body>" or "error <body>", once `count` are there or
  // `limit` has passed.
  std::map<std::string, std::string> wait(std::size_t count, Duration limit = 60s);

 private:
  void handle(http::Exchange& exchange);

  std::vector<std::string> events_;
  std::size_t next_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ending_ = false;
  std::map<std::string, std::string> replies_;
  test::LoopbackServer server_;  // last: it calls `handle` until it ends
};

}  // namespace qm::standin
