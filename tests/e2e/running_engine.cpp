// A scripted stand-in for the engine, for tests of the app: it reads the query file, appends
// place rows to the results file in two writes each (so that a reader meets half records),
// records finished inputs in the resume file, and ends as the real engine does. What it does is
// read at start from the file named by QM_TEST_ENGINE, one "key=value" a line:
//   rows=N         places per query (2)
//   empty_from=N   queries from the N-th of this run on (0-based) find nothing
//   stop_after=N   ends after N queries of this run, with the exit code below
//   exit=N         exit code of an end that is not a completion (0)
//   log=TEXT       a line for the log at start
//   pause_ms=N     pause between the halves of a record (5)
//   ignore_term=1  ignores the terminate signal
//   hang=1         stays after its last query until a signal ends it
//   linger_ms=N    stays that long after its last query
//   probe_rows=N   places that the probe's query finds (1)
//   term_ms=N      after the terminate signal, takes that long to write its resume file, and a
//                  last place of the query in hand when that one had places, and then ends
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/csv.h"
#include "common/descriptor.h"
#include "common/env.h"
#include "common/files.h"
#include "common/json.h"
#include "common/number.h"
#include "common/text.h"

namespace {

using namespace qm;

std::atomic<bool> terminated = false;

std::map<std::string, std::string> script() {
  std::map<std::string, std::string> settings;
  const std::string path = env::get_or("QM_TEST_ENGINE");
  if (path.empty()) return settings;
  const std::string lines = files::try_read(path).value_or("");
  for (const std::string_view line : text::split(lines, "\n")) {
    const text::Cut cut = text::cut(line, "=");
    if (cut.found) settings[std::string(cut.before)] = std::string(cut.after);
  }
  return settings;
}

int setting(const std::map<std::string, std::string>& settings, const std::string& key,
            int fallback) {
  const auto found = settings.find(key);
  if (found == settings.end()) return fallback;
  return static_cast<int>(number::parse_integer(found->second).value_or(fallback));
}

void log(const std::string& level, const std::string& message) {
  std::cout << fmt::format(R"({{"level":"{}","time":"2026-01-01T00:00:00Z","message":"{}"}})",
                           level, message)
            << std::endl;
}

// A phone that is the same for a place on every run, and differs between places.
std::string phone_of(const std::string& area, int place) {
  const std::size_t dash = area.rfind('-');
  const std::int64_t n = number::parse_integer(area.substr(dash + 1)).value_or(0);
  std::int64_t g =
      n > 0 && n < 100'000
          ? n * 10 + place
          : static_cast<std::int64_t>(std::hash<std::string>{}(area + "#" + std::to_string(place)) %
                                      7'000'000);
  std::int64_t exchange = 300 + g / 10000;
  if (exchange % 100 == 11 || exchange == 555) exchange += 600;  // no special exchanges
  return fmt::format("(512) {}-{:04}", exchange, g % 10000);
}

std::string place_row(const std::string& area, int place) {
  const std::string id = fmt::format("ChIJ-{}-{}", area, place);
  return fmt::format(
      "{0},https://maps.example/{1},\"Pipe Co {0} #{2}, \"\"Best\"\"\",Plumber,\"{2} Main St\n"
      "Austin, TX 78701\",,{3},12,4.5,{1},{4},,\n",
      area, id, place, phone_of(area, place), std::hash<std::string>{}(id));
}

constexpr const char* HEADER =
    "input_id,link,title,category,address,website,phone,review_count,review_rating,place_id,cid,"
    "status,emails\n";

std::set<std::string> places_in(const std::string& results) {
  std::set<std::string> places;
  const std::string text = files::try_read(results).value_or("");
  csv::Reader reader(text);
  csv::Record record;
  bool header = true;
  while (true) {
    try {
      if (!reader.next(record)) break;
    } catch (const csv::MalformedRecord&) {
      continue;
    }
    if (std::exchange(header, false) || record.size() < 10) continue;
    places.emplace(record[9]);
  }
  return places;
}

void write_resume(const std::string& path, const std::set<std::string>& done) {
  std::string text = "{\n  \"version\": 1,\n  \"completed_inputs\": [";
  std::string_view gap = "\n    ";
  for (const std::string& id : done) {
    text += std::string(gap) + json::write(json::Value(id), json::COMPACT);
    gap = ",\n    ";
  }
  text += done.empty() ? "]\n}\n" : "\n  ]\n}\n";
  files::replace(path, text);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> flags;
  bool resume = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-resume") {
      resume = true;
    } else if (arg == "-email") {
    } else if (i + 1 < argc) {
      flags[arg] = argv[++i];
    }
  }
  const auto settings = script();
  std::signal(
      SIGTERM, setting(settings, "ignore_term", 0) ? SIG_IGN : [](int) { terminated = true; });
  if (const auto line = settings.find("log"); line != settings.end()) {
    std::cout << text::replace_all(line->second, "\\n", "\n") << std::endl;
  }

  const std::string results = flags["-results"];
  const std::string resume_file = results + ".resume.json";
  std::set<std::string> done;
  std::set<std::string> known;
  // As the real engine does, it waits for an earlier engine that still writes the same results.
  const Descriptor lock(::open(results.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  if (resume) {
    const json::Value state = json::load(resume_file);
    for (const json::Value& id : json::elements(json::member(state, "completed_inputs"))) {
      done.insert(json::to_text(id));
    }
    std::string text = files::try_read(results).value_or("");
    if (!text.empty() && text.back() != '\n') {
      text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
      // In place, so that the lock stays on the file that the next engine opens.
      if (::truncate(results.c_str(), static_cast<off_t>(text.size())) != 0) return 1;
    }
    known = places_in(results);
    if (text.empty()) {
      const std::string_view header = HEADER;
      if (::write(lock.get(), header.data(), header.size()) != static_cast<ssize_t>(header.size()))
        return 1;
    }
  } else {
    std::remove(resume_file.c_str());
    if (::truncate(results.c_str(), 0) != 0) return 1;
  }

  std::vector<std::pair<std::string, std::string>> queries;
  const std::string input = files::read(flags["-input"]);
  for (const std::string_view line : text::split(input, "\n")) {
    const text::Cut cut = text::cut(text::trim(line), "#!#");
    if (text::trim(line).empty()) continue;
    queries.emplace_back(text::trim(cut.before), text::trim(cut.after));
  }

  const int pause = setting(settings, "pause_ms", 5);
  const Descriptor out = files::open_for_append(results);
  bool header_written = resume;
  int position = 0;
  std::string last_id;  // the query in hand, and its places
  int last_rows = 0;
  for (const auto& [query, id] : queries) {
    if (terminated) break;
    if (resume && done.contains(id)) continue;
    if (position == setting(settings, "stop_after", -1)) {
      log("error", "stopping early");
      return setting(settings, "exit", 0);
    }
    const int empty_from = setting(settings, "empty_from", -1);
    const int rows = id == "PROBE" ? setting(settings, "probe_rows", 1)
                     : empty_from >= 0 && position >= empty_from ? 0
                                                                 : setting(settings, "rows", 2);
    for (int place = 0; place < rows; ++place) {
      const std::string row = place_row(id, place);
      if (known.contains(fmt::format("ChIJ-{}-{}", id, place))) continue;
      if (!header_written) out.write_all(HEADER), header_written = true;
      out.write_all(row.substr(0, row.size() / 2));
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      out.write_all(row.substr(row.size() / 2));
    }
    last_id = id;
    last_rows = rows;
    if (rows == 0) log("info", "no results for " + query);
    done.insert(id);
    if (resume) write_resume(resume_file, done);
    ++position;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(setting(settings, "linger_ms", 0)));
  while (setting(settings, "hang", 0) && !terminated) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (terminated) {
    if (const int ms = setting(settings, "term_ms", 0); ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      if (last_rows > 0) out.write_all(place_row(last_id, last_rows));
      if (resume) write_resume(resume_file, done);
    }
    log("info", "stopped by the terminate signal");
  }
  return 0;
}
