// The Brindle lead database on loopback, for tests: leads and notes kept in memory under one API
// key, pages by cursor, bulk creation and a CSV export. Answers can be scripted ahead of the
// normal ones, to make the service fail, stall or limit the rate.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/http_headers.h"
#include "common/json.h"
#include "common/testing/loopback.h"

namespace qm::standin {

class BrindleService {
 public:
  // Status 0 closes the connection without an answer; `cut` closes it after the head and the
  // body, a Content-Length that promised more having been sent.
  struct Reply {
    int status = 200;
    std::string body;
    http::Headers headers;
    bool cut = false;
  };
  struct Request {
    std::string method;
    std::string target;  // as sent, below the host
    std::string apiKey;
    http::Headers headers;
    std::string body;
  };

  explicit BrindleService(std::string apiKey = "test-key");

  // The host, to be followed by "/api/v1" (what BRINDLE_URL holds).
  std::string url() const { return server_.url(); }
  std::string baseURL() const { return server_.url("/api/v1"); }

  // The next requests get these answers, in order, before the normal ones.
  void script(std::vector<Reply> replies);
  // Bulk creation refuses every lead whose name is this, with the message "name is refused".
  void refuseName(std::string name);

  std::vector<Request> requests() const;
  // The leads kept, in the order they were created.
  std::vector<json::Object> leads() const;
  // The number of leads of each bulk request that reached the store, in order.
  std::vector<std::size_t> batchSizes() const;

 private:
  void handle(http::Exchange& exchange);
  Reply answer(const std::string& method, const std::string& path, const std::string& query,
               const std::string& body);
  json::Object storeLead(json::Object lead);

  const std::string apiKey_;
  mutable std::mutex mutex_;
  std::deque<Reply> scripted_;
  std::string refusedName_;
  std::vector<Request> requests_;
  std::vector<std::string> order_;
  std::map<std::string, json::Object> leads_;
  std::map<std::string, json::Object> notes_;
  std::vector<std::size_t> batches_;
  int next_ = 1;
  test::LoopbackServer server_;  // last: it calls `handle` until it ends
};

}  // namespace qm::standin
