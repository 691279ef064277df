// The package on a computer that has nothing installed: a Debian 12 as debootstrap's minbase
// leaves it, plus its Chromium. The archive is unpacked there and the app started as its user
// starts it, in a chroot that shares this machine's loopback, where the Maps stand-in answers.
// Its first search must bring every lead, and its exports must download.
//
// QM_BARE_TREE names the folder of that system, which is made on the first run and kept; by
// default it is in the user's cache. Making it and entering it needs root.
#include <chrono>
#include <set>

#include <fcntl.h>
#include <fmt/core.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/csv.h"
#include "common/descriptor.h"
#include "common/env.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/json.h"
#include "common/process.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "common/testing/paths.h"
#include "common/text.h"
#include "tests/standins/maps/maps_standin.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Seconds = std::chrono::duration<double>;

const fs::path HERE = test::source_dir() / "tests" / "e2e" / "bare";
// The user of the bare computer, who owns the unpacked app and its home.
constexpr uid_t USER = 1000;
// The app's data, where it keeps it by default on Linux, in this run's folder.
const fs::path DATA = fs::path("home") / ".local" / "share" / "Quillmoor";

fs::path tree_folder() {
  if (const std::string chosen = env::get_or("QM_BARE_TREE"); !chosen.empty()) return chosen;
  const std::string cache = env::get_or("XDG_CACHE_HOME");
  return (cache.empty() ? fs::path(env::get_or("HOME", "/root")) / ".cache" : fs::path(cache)) /
         "quillmoor-tests" / "bare-bookworm";
}

fs::path archive() {
  const fs::path packages = env::get_or("QM_PACKAGES");
  for (const auto& entry : fs::directory_iterator(packages / "old")) {
    if (entry.path().extension() == ".zip") return entry.path();
  }
  throw std::runtime_error("no archive in " + (packages / "old").string());
}

// What of this machine's could help the app along, were it in the tree.
std::vector<std::string> not_bare(const fs::path& tree) {
  std::vector<std::string> found;
  for (const char* folder : {"usr/bin", "usr/local/bin", "usr/sbin", "opt"}) {
    for (const char* program : {"node", "nodejs", "npm", "npx"}) {
      if (fs::exists(tree / folder / program))
        found.push_back(fmt::format("{}/{}", folder, program));
    }
  }
  const std::vector<std::string> libraries = {
      "libboost_json", "libboost_program_options", "libfmt", "libcurl", "libarchive", "libpq",
      "libcbor"};
  for (const char* folder : {"usr/lib", "usr/local/lib"}) {
    std::error_code ignored;
    for (auto entry = fs::recursive_directory_iterator(tree / folder, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
      const std::string name = entry->path().filename().string();
      for (const std::string& library : libraries) {
        if (name.starts_with(library + ".") || name.starts_with(library + "-")) {
          found.push_back(fs::relative(entry->path(), tree).string());
        }
      }
    }
  }
  return found;
}

void own_all(const fs::path& folder) {
  ASSERT_EQ(::chown(folder.c_str(), USER, USER), 0);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), USER, USER), 0) << entry.path();
  }
}

// The app, unpacked in a folder of the tree and started there; ended with everything it started
// when the object goes.
class BareApp {
 public:
  BareApp(const fs::path& tree, const test::MapsStandIn& maps) : tree_(tree), run_(tree / "tmp") {
    ::chmod(run_.path().c_str(), 0755);
    const process::Outcome unpacked = process::run(
        {.argv = {"unzip", "-q", archive().string(), "-d", (run_ / "apps").string()}}, 300s);
    EXPECT_TRUE(unpacked.status.ok()) << unpacked.errors;
    fs::create_directories(run_ / "home");
    own_all(run_.path());

    log_ = Descriptor(::open((run_ / "session.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
    Pipe input = Pipe::open();
    started_ = std::chrono::steady_clock::now();
    session_ = std::make_unique<process::Child>(process::Command{
        .argv = {"unshare", "--mount", "--propagation", "private", (HERE / "session.sh").string(),
                 tree.string(), inner("home"), inner("apps/Quillmoor.app/Contents/MacOS/Quillmoor"),
                 "KD_PORT_BASE=" + std::to_string(port_), "KD_FAKE_ONLINE=1",
                 "QM_MAPS_URL=" + maps.url()},
        .input = input.read_end.get(),
        .output = log_.get(),
        .errors = log_.get(),
        .new_session = true});
    input_ = std::move(input.write_end);
  }

  ~BareApp() {
    if (answers()) post("/api/quit", R"({"force": true})");
    // The session ends what is left in the tree and unmounts when its input closes.
    input_.close();
    if (!session_->wait_for(60s)) session_->stop(5s);
  }

  // The tree's path of a file of this run, as the app sees it.
  std::string inner(const fs::path& name) const {
    return ("/" / fs::relative(run_.path(), tree_) / name).string();
  }
  fs::path outer(const fs::path& name) const { return run_ / name; }

  Seconds since_start() const { return std::chrono::steady_clock::now() - started_; }

  http::Response get(const std::string& path) const {
    return http::send({.url = url(path), .idle_timeout = 30s});
  }
  http::Response post(const std::string& path, std::string body) const {
    return http::send({.method = "POST",
                       .url = url(path),
                       .headers = {{"X-Requested-With", "tarn-leads"}},
                       .body = std::move(body),
                       .idle_timeout = 30s});
  }
  bool answers() const {
    try {
      return get("/api/about").ok();
    } catch (const http::TransportError&) {
      return false;
    }
  }
  json::Value job(std::int64_t id) const {
    return json::parse(get(fmt::format("/api/jobs/{}", id)).body);
  }

  std::string log() const {
    return files::try_read(outer("session.log")).value_or("") + "\n--- quillmoor.log\n" +
           files::try_read(outer(DATA / "quillmoor.log")).value_or("");
  }
  std::string job_log(std::int64_t id) const {
    return log() + "\n--- scraper.log\n" +
           files::try_read(outer(DATA / "jobs" / std::to_string(id) / "scraper.log")).value_or("");
  }

  // Whether session.sh has ended, as it does at once when it cannot enter the tree.
  bool session_ended() const { return session_->poll().has_value(); }

  // Whether the launcher has ended; session.sh writes how.
  bool launcher_ended() const {
    return text::contains(files::try_read(outer("session.log")).value_or(""), "launcher: ");
  }

  // The environment with which a process in the tree whose command line holds `word` started.
  std::string environment_of(const std::string& word) const {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code ignored;
      if (fs::read_symlink(entry.path() / "root", ignored) != fs::canonical(tree_)) continue;
      const std::string command = files::try_read(entry.path() / "cmdline").value_or("");
      if (text::contains(command, word))
        return files::try_read(entry.path() / "environ").value_or("");
    }
    return "";
  }

 private:
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  const fs::path tree_;
  files::TempDir run_;
  // All ten that the launcher looks at from KD_PORT_BASE.
  const int port_ = test::free_ports(10);
  Descriptor log_;
  Descriptor input_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<process::Child> session_;
};

// The place ids of the rows that the engine wrote, and of those that make a lead: a phone, and
// not closed for good.
std::pair<std::set<std::string>, std::set<std::string>> raw_places(const std::string& raw) {
  csv::Reader reader(raw);
  csv::Record record;
  std::vector<std::string> header;
  std::set<std::string> all;
  std::set<std::string> leads;
  while (reader.next(record)) {
    if (header.empty()) {
      header.assign(record.begin(), record.end());
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < record.size() && i < header.size(); ++i) row[header[i]] = record[i];
    all.insert(row["place_id"]);
    if (!row["phone"].empty() && row["status"] != "Permanently closed")
      leads.insert(row["place_id"]);
  }
  return {all, leads};
}

TEST(BareComputer, ThePackageStartsAndItsFirstSearchBringsEveryLead) {
  ASSERT_FALSE(env::get_or("QM_PACKAGES").empty()) << "QM_PACKAGES names the packages to try";
  const fs::path tree = tree_folder();
  const process::Outcome made =
      process::run({.argv = {(HERE / "make_tree.sh").string(), tree.string()}}, 1800s);
  ASSERT_TRUE(made.status.ok()) << made.errors;
  ASSERT_THAT(not_bare(tree), IsEmpty()) << "the tree in " << tree << " is not bare";

  // Every search of the plan finds the same five places, so the list ends with exactly those.
  const test::MapsStandIn maps({"--feed-delay-ms", "30", "--render-delay-ms", "10"});
  BareApp app(tree, maps);
  // The launcher starts the server and ends, as it does when a user opens the app.
  ASSERT_TRUE(test::eventually(
      [&] { return app.answers() || app.launcher_ended() || app.session_ended(); }, 60s))
      << app.log();
  ASSERT_FALSE(app.session_ended()) << "the chroot could not be entered:\n" << app.log();
  ASSERT_TRUE(test::eventually([&] { return app.answers(); }, 5s)) << app.log();
  const Seconds first_answer = app.since_start();
  EXPECT_TRUE(test::eventually([&] { return app.launcher_ended(); }, 30s)) << app.log();
  EXPECT_THAT(app.log(), HasSubstr("launcher: 0\n"));
  // Its own HTTPS requests, and its engine's, trust the authorities that the bundle carries.
  EXPECT_THAT(
      app.environment_of("Quillmoor"),
      HasSubstr(std::string("SSL_CERT_FILE=") +
                app.inner("apps/Quillmoor.app/Contents/Resources/certificates.pem") + '\0'));

  const http::Response created = app.post(
      "/api/jobs",
      R"({"niche": "plumber ~count=5 ~at=0", "country": "CA", "regions": ["PE"], "depth": 1,
          "concurrency": 2, "skip_unrelated": false})");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::int64_t id = json::parse(created.body).at("id").as_int64();
  // A list that ends without a lead ends the waiting too.
  const auto ended = [&] {
    const std::string status = json::to_text(json::member(app.job(id), "status"));
    return status != "queued" && status != "running";
  };
  ASSERT_TRUE(
      test::eventually([&] { return app.job(id).at("new_leads").as_int64() > 0 || ended(); }, 300s))
      << app.job_log(id);
  ASSERT_GT(app.job(id).at("new_leads").as_int64(), 0) << app.job_log(id);
  const Seconds first_lead = app.since_start();
  ASSERT_TRUE(test::eventually(ended, 300s)) << app.job_log(id);
  ASSERT_EQ(json::to_text(json::member(app.job(id), "status")), "done") << app.job_log(id);
  EXPECT_EQ(json::to_text(json::member(app.job(id), "stop_reason")), "complete") << app.job_log(id);

  const auto [places, leads] = raw_places(
      files::try_read(app.outer(DATA / "jobs" / std::to_string(id) / "raw.csv")).value_or(""));
  EXPECT_EQ(places.size(), 5u) << app.job_log(id);
  const http::Response listed = app.get(fmt::format("/api/leads?job={}&per=100", id));
  ASSERT_EQ(listed.status, 200) << listed.body;
  std::set<std::string> imported;
  const json::Value page = json::parse(listed.body);
  for (const json::Value& row : page.at("rows").as_array()) {
    imported.insert(json::to_text(json::member(row, "place_id")));
  }
  EXPECT_EQ(imported, leads);
  EXPECT_FALSE(leads.empty());

  for (const char* format : {"", "&format=ghl_ready", "&format=phones"}) {
    const http::Response exported = app.get(fmt::format("/api/export?job={}{}", id, format));
    EXPECT_EQ(exported.status, 200) << format << ": " << exported.body;
    // A header and a line a lead, or a line a phone.
    EXPECT_GE(text::split(text::trim(exported.body), "\n").size(), leads.size()) << exported.body;
  }
  // The browser came from the tree and the driver from the bundle: nothing was downloaded.
  EXPECT_THAT(app.job_log(id), ::testing::Not(HasSubstr("Downloading")));

  std::printf("bare computer: first answer %.1f s, first lead %.1f s after the app's start\n",
              first_answer.count(), first_lead.count());
  RecordProperty("first_answer_s", fmt::format("{:.1f}", first_answer.count()));
  RecordProperty("first_lead_s", fmt::format("{:.1f}", first_lead.count()));
}

}  // namespace
}  // namespace qm
