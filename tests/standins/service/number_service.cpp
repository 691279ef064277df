/*
 * Builds three numbering reports from a list of area codes, zips them and serves them by name over
 * HTTP, spoiled on request by a fault. The rows follow from fixed arithmetic on the exchange
 * number, so the same area codes give the same reports. `archives` makes the zips once per
 * process. Apart from them, the service takes posted feedback, which a test can hold back and
 * release. One mutex guards the records and settings, and neither sending an archive nor waiting
 * for the release happens under it.
 */
#include "tests/standins/service/number_service.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <fmt/core.h>

#include "common/files.h"
#include "common/number.h"
#include "common/testing/paths.h"
#include "common/testing/zip.h"
#include "common/text.h"

namespace qm::standin {
namespace {

constexpr std::string_view PREFIX = "/v1/numbers/";

// The area codes and their regions, shared with the Maps stand-in, which draws its phones from
// them; a header row, then "<npa>,<region>" a line.
std::vector<std::pair<int, std::string>> read_area_codes() {
  const std::filesystem::path path = test::source_dir() / "tests/standins/service/area_codes.csv";
  std::vector<std::pair<int, std::string>> codes;
  const std::string content = files::read(path);
  bool header = true;
  for (const std::string_view line : text::split(content, "\n")) {
    // The first line is skipped whatever it holds; blank lines, such as the one after the last
    // line break, are skipped too.
    if (std::exchange(header, false) || text::trim(line).empty()) continue;
    const text::Cut cell = text::cut(line, ",");
    const std::optional<std::int64_t> npa = number::parse_integer(cell.before);
    if (!npa || cell.after.empty()) {
      throw std::runtime_error(fmt::format("{}: not an area code: {}", path.string(), line));
    }
    codes.emplace_back(static_cast<int>(*npa), std::string(text::trim(cell.after)));
  }
  return codes;
}

bool is_canadian(std::string_view region) {
  for (const std::string_view code :
       {"AB", "BC", "MB", "NB", "NL", "NS", "NT", "NU", "ON", "PE", "QC", "SK", "YT"}) {
    if (region == code) return true;
  }
  return false;
}

// Leaves out numbers ending in 11, such as 411, and 555: 9 of the 800 from 200 to 999, so 791
// remain.
bool usable_exchange(int nxx) { return nxx % 100 != 11 && nxx != 555; }

struct Carrier {
  std::string company;
  std::string ocn;
};

// The remainder by 4 picks the carrier, so neighbouring exchanges differ: 200 gives the first
// case, 201 the second, 202 the third and 203 the default. Each case has a Canadian and a US
// variant.
Carrier exchange_carrier(int nxx, std::string_view region, bool canadian) {
  switch (nxx % 4) {
    case 0:
      return canadian ? Carrier{"Bell Mobility Inc.", "8065"}
                      : Carrier{"CELLCO PARTNERSHIP DBA VERIZON WIRELESS - " + std::string(region),
                                "6006"};
    case 1:
      return canadian ? Carrier{"Rogers Communications Canada Inc. (Wireless)", "8821"}
                      : Carrier{"NEW CINGULAR WIRELESS PCS, LLC - " + std::string(region), "6214"};
    case 2:
      return canadian ? Carrier{"Bell Canada", "8024"}
                      : Carrier{fmt::format("{} TELEPHONE COMPANY", region), "9104"};
    default:
      return canadian ? Carrier{"Videotron Ltd.", "8310"}
                      : Carrier{"COMCAST IP PHONE, LLC - " + std::string(region), "868F"};
  }
}

// Of an exchange's ten blocks, 0 stays with its own carrier, 1, 3, 5, 7 and 9 go to one other, and
// 2, 4, 6 and 8 to another.
Carrier block_carrier(int x, const Carrier& incumbent) {
  if (x == 0) return incumbent;
  if (x % 2 == 1) return {"BANDWIDTH.COM CLEC, LLC", "981E"};
  return {"T-MOBILE USA, INC.", "6529"};
}

}  // namespace

const std::vector<std::pair<int, std::string>>& area_codes() {
  // Read on the first call and shared afterwards; if several threads come first, one builds it
  // while the others wait.
  static const std::vector<std::pair<int, std::string>> CODES = read_area_codes();
  return CODES;
}

std::vector<Report> make_reports(const std::vector<std::pair<int, std::string>>& codes) {
  Report us_codes{"us-codes",
                  "State\tNPA-NXX\tOCN\tCompany\tRateCenter\tEffectiveDate\tUse\tAssignDate\t"
                  "Initial/Growth\r\n"};
  Report ca_codes{"ca-codes",
                  "\"NPA\",\"CO Code (NXX)\",\"Status\",\"Exchange Area\",\"Province\",\"Company\","
                  "\"OCN\",\"Remarks\"\r\n"};
  Report us_blocks{"us-blocks",
                   "State,NPA,NXX,X,OCN,Assigned To,Rate Center,Block Effective Date,STATUS\r\n"};
  for (const auto& [npa, region] : codes) {
    const bool canadian = is_canadian(region);
    const std::string place = fmt::format("{} CENTRAL {}", region, npa);
    for (int nxx = 200; nxx <= 999; ++nxx) {
      if (!usable_exchange(nxx)) continue;
      const Carrier carrier = exchange_carrier(nxx, region, canadian);
      if (canadian) {
        ca_codes.text += fmt::format("{},{},\"In Service\",\"{}\",\"{}\",\"{}\",\"{}\",\r\n", npa,
                                     nxx, place, region, carrier.company, carrier.ocn);
        ++ca_codes.rows;
        continue;
      }
      // Tabs part the columns, so a company name with a comma needs no quotes here, unlike in the
      // blocks report below.
      us_codes.text += fmt::format("{}\t{}-{}\t{}\t{}\t{}\t01/15/2001\tAS\t01/01/2001\tI\r\n",
                                   region, npa, nxx, carrier.ocn, carrier.company, place);
      ++us_codes.rows;
      // Only exchanges with remainder 2 are split into blocks. They are 200 of the 791, so a US
      // area code adds 791 rows to the codes and 2000 to the blocks.
      if (nxx % 4 != 2) continue;
      for (int x = 0; x <= 9; ++x) {
        const Carrier holder = block_carrier(x, carrier);
        us_blocks.text += fmt::format("{},{},{},{},{},\"{}\",{},03/01/2010,AS\r\n", region, npa,
                                      nxx, x, holder.ocn, holder.company, place);
        ++us_blocks.rows;
      }
    }
  }
  return {std::move(us_codes), std::move(ca_codes), std::move(us_blocks)};
}

const std::map<std::string, std::string>& archives() {
  static const std::map<std::string, std::string> ARCHIVES = [] {
    std::map<std::string, std::string> made;
    for (const Report& report : make_reports(area_codes())) {
      const std::string_view extension = report.name == "us-codes" ? ".txt" : ".csv";
      // The key is the name in the request, without the extension: "us-codes" holds the file
      // "us-codes.txt".
      made[report.name] = test::zip(report.name + std::string(extension), report.text);
    }
    return made;
  }();
  return ARCHIVES;
}

NumberService::NumberService(std::map<std::string, std::string> archives)
    : archives_(std::move(archives)),
      server_([this](http::Exchange& exchange) { handle(exchange); }) {}

void NumberService::set_fault(const std::string& name, Fault fault) {
  const std::lock_guard lock(mutex_);
  // The fault stays until another is set for this name; `Fault::none` lifts it.
  faults_[name] = fault;
}

int NumberService::requests(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const auto found = requests_.find(name);
  return found == requests_.end() ? 0 : found->second;
}

std::string NumberService::last_user_agent() const {
  const std::lock_guard lock(mutex_);
  return user_agent_;
}

std::vector<json::Value> NumberService::feedback() const {
  const std::lock_guard lock(mutex_);
  return feedback_;
}

void NumberService::set_feedback_status(int status) {
  const std::lock_guard lock(mutex_);
  feedback_status_ = status;
}

void NumberService::hold_feedback() {
  const std::lock_guard lock(mutex_);
  held_ = true;
  // Without this, an earlier release would still stand and let held feedback straight through.
  released_.clear();
}

void NumberService::release_feedback() {
  const std::lock_guard lock(mutex_);
  held_ = false;
  released_.set();
}

int NumberService::feedback_waiting() const {
  const std::lock_guard lock(mutex_);
  return feedback_waiting_;
}

void NumberService::handle_feedback(http::Exchange& exchange) {
  const std::string body = exchange.read_body(1 << 20);
  int status = 0;
  bool held = false;
  {
    const std::lock_guard lock(mutex_);
    // Stored before any waiting, and in the same locked step as the count, so a test that sees
    // `feedback_waiting` rise can already read the body with `feedback`.
    feedback_.push_back(json::parse(body));
    held = held_;
    if (held) ++feedback_waiting_;
  }
  if (held) {
    // Outside the mutex, as `release_feedback` needs it to set the event.
    released_.wait();
    const std::lock_guard lock(mutex_);
    --feedback_waiting_;
  }
  {
    const std::lock_guard lock(mutex_);
    // Read only after the release, so a status set during the hold applies to the held requests.
    status = feedback_status_;
  }
  exchange.respond(status, {{"Content-Type", "application/json"}},
                   status == 200 ? R"({"ok": true})" : R"({"ok": false})");
}

void NumberService::handle(http::Exchange& exchange) {
  const std::string& target = exchange.target();
  if (exchange.method() == "POST" && target == "/api/feedback") return handle_feedback(exchange);
  if (exchange.method() != "GET" || !target.starts_with(PREFIX)) return exchange.refuse(404);
  const std::string name = target.substr(PREFIX.size());
  std::string body;
  Fault fault = Fault::none;
  {
    const std::lock_guard lock(mutex_);
    ++requests_[name];
    user_agent_ = std::string(http::find_header(exchange.headers(), "User-Agent").value_or(""));
    const auto archive = archives_.find(name);
    if (archive == archives_.end()) return exchange.refuse(404);
    // A copy, so that a fault spoils this answer and not the archive.
    body = archive->second;
    if (const auto found = faults_.find(name); found != faults_.end()) fault = found->second;
  }
  switch (fault) {
    case Fault::none:
      break;
    case Fault::truncated:
      // Half the bytes still go out with status 200. A zip keeps its directory at the end, so the
      // cut takes it away.
      body.resize(body.size() / 2);
      break;
    case Fault::empty:
      body.clear();
      break;
    case Fault::not_zip:
      body = "<html><body>Service temporarily moved</body></html>";
      break;
    case Fault::unavailable:
      return exchange.refuse(503);
  }
  exchange.respond(200, {{"Content-Type", "application/zip"}}, body);
}

}  // namespace qm::standin
