// The makers' service on loopback, for tests and benchmarks: the number-data route
// /v1/numbers/<name>, serving ZIP archives of made-up reports in the formats of the real ones,
// and the feedback route /api/feedback, which keeps what it is sent.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/event.h"
#include "common/json.h"
#include "common/testing/loopback.h"

namespace qm::standin {

// The area codes that the made-up reports fill, each with its state or province, from
// area_codes.csv beside this file. Every exchange of each (but N11 and 555) has a record; the
// Maps stand-in draws its phones from the same file. 787 is Puerto Rico, outside the covered
// regions.
const std::vector<std::pair<int, std::string>>& area_codes();

// The carriers of the made-up data, by exchange: nxx % 4 gives Verizon Wireless (0), AT&T
// Mobility (1), the region's incumbent (2), whose exchanges are split into thousands blocks,
// and Comcast's cable lines (3); in Canada Bell Mobility, Rogers Wireless, Bell Canada and
// Videotron, without blocks. Block x of an incumbent's exchange goes to Bandwidth.com when x is
// odd, to T-Mobile when x is even, and block 0 stays with the incumbent itself.
struct Report {
  std::string name;      // "us-codes", "ca-codes" or "us-blocks"
  std::string text;      // the report file
  std::size_t rows = 0;  // records, without the header
};

// The three reports over `codes`: us-codes and us-blocks for the US codes, ca-codes for the
// Canadian ones. Deterministic.
std::vector<Report> make_reports(const std::vector<std::pair<int, std::string>>& codes);

// The three archives of `area_codes()` by name, made once per process.
const std::map<std::string, std::string>& archives();

enum class Fault {
  none,
  truncated,    // the first half of the archive
  empty,        // 200 with no body
  not_zip,      // 200 with an HTML page
  unavailable,  // 503
};

class NumberService {
 public:
  explicit NumberService(std::map<std::string, std::string> archives = standin::archives());

  // The base URL, as the setting of the service's address takes it.
  std::string url() const { return server_.url(); }

  // How the next requests for `name` are answered.
  void set_fault(const std::string& name, Fault fault);

  // The requests so far for `name`, and the User-Agent of the last one.
  int requests(const std::string& name) const;
  std::string last_user_agent() const;

  // The feedback posted so far, in order of arrival.
  std::vector<json::Value> feedback() const;
  // The status of the next feedback answers; 200 answers {"ok": true}, others {"ok": false}.
  void set_feedback_status(int status);
  // While held, feedback posts are kept waiting for their answer; `feedback_waiting` counts them.
  void hold_feedback();
  void release_feedback();
  int feedback_waiting() const;

 private:
  void handle(http::Exchange& exchange);
  void handle_feedback(http::Exchange& exchange);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> archives_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, int> requests_;
  std::string user_agent_;
  std::vector<json::Value> feedback_;
  int feedback_status_ = 200;
  int feedback_waiting_ = 0;
  bool held_ = false;
  Event released_;
  test::LoopbackServer server_;  // last: it calls `handle` until it ends
};

}  // namespace qm::standin
