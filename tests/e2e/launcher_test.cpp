// The launcher beside other copies of the app.
#include <atomic>
#include <optional>
#include <thread>

#include <gmock/gmock.h>

#include "common/context.h"
#include "common/event.h"
#include "common/files.h"
#include "common/http_server.h"
#include "common/socket.h"
#include "common/testing/clocks.h"
#include "common/text.h"
#include "tests/e2e/running_app.h"

namespace qm::e2e {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Another copy of the app of the given version, which goes when it is told to quit.
class OtherCopy {
 public:
  OtherCopy(int port, std::string version)
      : version_(std::move(version)), server_("127.0.0.1", port, "Quillmoor/2.0"), thread_([this] {
          server_.serve([this](http::Exchange& exchange) { answer(exchange); }, serving_.context());
          server_.close();
        }) {}
  ~OtherCopy() { serving_.cancel(); }

  bool told_to_quit() const { return told_to_quit_; }

 private:
  void answer(http::Exchange& exchange) {
    if (exchange.target() == "/api/about") {
      return exchange.respond(200, {{"Content-Type", "application/json"}},
                              R"({"product": "quillmoor", "app_version": ")" + version_ + "\"}");
    }
    if (exchange.method() == "POST" && exchange.target() == "/api/quit") {
      told_to_quit_ = json::member(json::parse(exchange.read_body(1000)), "force") == true;
      exchange.respond(200, {}, R"({"ok": true})");
      return serving_.cancel();
    }
    exchange.refuse(404);
  }

  std::string version_;
  std::atomic<bool> told_to_quit_ = false;
  http::Server server_;
  CancelScope serving_;
  std::jthread thread_;
};

// A server of the machine's home that is still starting, or already stopping: it holds the home
// and listens on `port`, but does not answer. Once asked twice (the first time by the launcher's
// look at the port), the starting one answers and the stopping one ends, letting the home go.
class StartingCopy {
 public:
  StartingCopy(const Machine& machine, int port, bool starting)
      : lock_(hold(machine.home())),
        answering_([this, starting](http::Exchange& exchange) {
          if (exchange.target() != "/api/about") return exchange.refuse(404);
          if (++asked_ == 2) {
            if (!starting) lock_.reset();
            ready_.set();
          }
          if (!ready_.wait_for(60s) || !starting) return;
          exchange.respond(200, {{"Content-Type", "application/json"}},
                           R"({"product": "quillmoor", "app_version": "1.0.0"})");
        }),
        server_("127.0.0.1", port, "Quillmoor/2.0"),
        thread_([this] {
          server_.serve(answering_, serving_.context());
          server_.close();
        }) {}
  ~StartingCopy() {
    ready_.set();
    serving_.cancel();
  }

 private:
  static files::Lock hold(const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    return files::Lock::acquire(home / "server.lock");
  }

  std::optional<files::Lock> lock_;
  std::atomic<int> asked_ = 0;
  Event ready_;
  http::Server::Handler answering_;
  http::Server server_;
  CancelScope serving_;
  std::jthread thread_;
};

// Stops the server that the launcher left running.
struct StopsTheServer {
  ~StopsTheServer() {
    if (!machine.answers()) return;
    machine.post("/api/quit", R"({"force": true})");
    EXPECT_TRUE(test::eventually([&] { return machine.port_free(); }));
  }
  Machine& machine;
};

TEST(Launcher, StartsADetachedServerAndOpensTheBrowser) {
  Machine machine;
  const StopsTheServer stop{machine};
  const auto launcher = machine.start({});
  EXPECT_EQ(launcher->wait_for(60s), process::ExitStatus{});
  EXPECT_TRUE(machine.answers());
  const std::string address = "http://127.0.0.1:" + std::to_string(machine.port()) + "/";
  EXPECT_EQ(machine.opened(), address + "\n");
  EXPECT_EQ(json::to_text(json::parse(machine.get("/api/about").body).at("app_version")), "1.0.0");
}

TEST(Launcher, TakesOverFromAnOlderCopy) {
  Machine machine;
  const StopsTheServer stop{machine};
  {
    OtherCopy older(machine.port(), "0.9.12");
    const auto launcher = machine.start({}, {"--updated"});
    EXPECT_EQ(launcher->wait_for(120s), process::ExitStatus{});
    EXPECT_TRUE(older.told_to_quit());
  }
  EXPECT_EQ(json::to_text(json::parse(machine.get("/api/about").body).at("app_version")), "1.0.0");
  // An update restarts the app without a new browser window.
  EXPECT_EQ(machine.opened(), "");
}

TEST(Launcher, LeavesASameOrNewerCopyRunning) {
  for (const char* version : {"1.0.0", "1.10.0"}) {
    Machine machine;
    OtherCopy newer(machine.port(), version);
    const auto launcher = machine.start({});
    EXPECT_EQ(launcher->wait_for(60s), process::ExitStatus{});
    EXPECT_FALSE(newer.told_to_quit());
    EXPECT_EQ(machine.opened(), "http://127.0.0.1:" + std::to_string(machine.port()) + "/\n");
  }
}

// Stops the servers that the home's log says were started, should a launcher at fault start one.
struct StopsTheServersOfTheLog {
  ~StopsTheServersOfTheLog() {
    const std::string log = files::try_read(machine.log()).value_or("");
    for (const std::string_view line : text::split(log, "\n")) {
      const text::Cut cut = text::cut(line, "Quillmoor is running at http://127.0.0.1:");
      if (!cut.found) continue;
      const std::string port(text::cut(cut.after, " ").before);
      try {
        http::send({.method = "POST",
                    .url = "http://127.0.0.1:" + port + "/api/quit",
                    .headers = {{"X-Requested-With", "tarn-leads"}},
                    .body = R"({"force": true})"});
      } catch (const http::TransportError&) {
      }
    }
  }
  const Machine& machine;
};

TEST(Launcher, WaitsForAServerOfItsHomeThatIsStartingOrStopping) {
  for (const bool starting : {true, false}) {
    Machine machine;
    const StopsTheServersOfTheLog stop{machine};
    // Its port seems taken by another program, and the next one is free.
    const StartingCopy other(machine, machine.port(), starting);
    const auto launcher = machine.start(
        {{"LEADS_PORT", std::nullopt}, {"KD_PORT_BASE", std::to_string(machine.port())}});
    EXPECT_EQ(launcher->wait_for(60s), process::ExitStatus{}) << starting;
    const std::string theirs = "http://127.0.0.1:" + std::to_string(machine.port()) + "/\n";
    const std::string opened = machine.opened();
    if (starting) {
      EXPECT_EQ(opened, theirs);
      // No second server of this home ran.
      EXPECT_THAT(files::try_read(machine.log()).value_or(""), Not(HasSubstr("Quillmoor")));
    } else {
      // Its own server, once the other had ended.
      ASSERT_THAT(opened, AllOf(StartsWith("http://127.0.0.1:"), Not(theirs)));
      EXPECT_THAT(files::read(machine.log()),
                  HasSubstr("Quillmoor is running at " + opened.substr(0, opened.size() - 2)));
    }
  }
}

TEST(Launcher, SaysInTheLogWhenItsServerDidNotStartAndOpensTheBrowserAnyway) {
  Machine machine;
  const tcp::Listener other(tcp::LOOPBACK, machine.port());
  const auto launcher = machine.start({});
  EXPECT_EQ(launcher->wait_for(120s), process::ExitStatus{.code = 1});
  EXPECT_THAT(files::read(machine.log()), HasSubstr("launcher: server did not start on " +
                                                    std::to_string(machine.port()) + " (cmd="));
  // A start that is only slow comes up there in the end.
  EXPECT_EQ(machine.opened(), "http://127.0.0.1:" + std::to_string(machine.port()) + "/\n");
}

}  // namespace
}  // namespace qm::e2e
