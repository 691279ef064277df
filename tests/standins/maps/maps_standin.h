// The Maps stand-in (server.mjs beside this file) as a child of a test or benchmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/process.h"

namespace qm::test {

class MapsStandIn {
 public:
  // Starts it on a free port of 127.0.0.1 and waits until it listens. `arguments` go to it, as
  // {"--feed-delay-ms", "50"}. Throws when it does not start.
  explicit MapsStandIn(const std::vector<std::string>& arguments = {});
  ~MapsStandIn();

  int port() const { return port_; }
  // QM_MAPS_URL for it.
  std::string url() const;

  // GET /_control with `query`, such as "mode=429&scope=place&times=2".
  void control(const std::string& query) const;
  // GET /_stats.
  json::Object stats() const;

 private:
  std::unique_ptr<process::Child> child_;
  int port_ = 0;
};

}  // namespace qm::test
