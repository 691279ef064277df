// A running Playwright driver and the calls to it.
//
// The driver is `node cli.js run-driver`, spoken to over its standard input and output in frames
// of a 4-byte little-endian length and a JSON message. It runs in a session of its own, with a
// temporary folder of its own; the driver ends when its input closes, and with it the browsers
// that it launched, so a driver never outlives the connection, nor the process that holds it.
//
// Threads: any thread may call; calls run concurrently in the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/context.h"
#include "common/duration.h"
#include "common/json.h"
#include "trawl/adapters/browsers/playwright/install.h"
#include "trawl/browser.h"

namespace qm::trawl::playwright {

class Connection {
 public:
  // Starts the driver and initialises the protocol. Throws BrowserError.
  Connection(const Installation& installation, const logging::Logger& logger);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Closes the connection as Close does.
  ~Connection();

  // The guid of the root's "chromium" browser type.
  const std::string& Chromium() const { return chromium_; }

  // Calls `method` on the object `guid` and gives the result. `timeout` goes to the driver, which
  // fails the call when it runs out (BrowserTimeout). Throws BrowserClosed when the object went
  // away or the driver ended, BrowserError for other failures, and the cause of `context` when
  // that ended first (the driver's answer is then dropped).
  json::Object Call(const Context& context, const std::string& guid, const std::string& method,
                    json::Object params, Duration timeout);

  // As Call, but returns once the call is sent; its answer is dropped. Throws BrowserClosed when
  // the driver ended.
  void Post(const std::string& guid, const std::string& method, json::Object params,
            Duration timeout);

  // The initializer of an object that the driver created; null when it is not known.
  json::Value Initializer(const std::string& guid) const;

  // Whether the object is gone: disposed, closed, crashed, or the driver ended.
  bool IsClosed(const std::string& guid) const;
  bool IsAlive() const;

  // Ends the driver, asking first and then by signals to its process group, and removes its
  // temporary folder. Calls that wait fail with BrowserClosed.
  void Close();

 private:
  struct State;

  std::int64_t send(const std::string& guid, const std::string& method, json::Object params,
                    Duration timeout, bool answered);

  std::unique_ptr<State> state_;
  std::string chromium_;
};

// The protocol's form of a JSON value for an argument ({"value": …, "handles": []}), and back.
json::Object SerializeArgument(const json::Value& value);
json::Value ParseSerialized(const json::Value& serialized);

}  // namespace qm::trawl::playwright
