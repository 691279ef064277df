#include "trawl/trawlapp/trawlapp.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/event.h"
#include "common/files.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "common/text.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"
#include "trawl/adapters/writers/csvwriter/csvwriter.h"

namespace qm::trawl::trawlapp {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Page final : CsvRecord {
  Page(std::string link, std::string body) : fields{std::move(link), std::move(body)} {}
  std::vector<std::string> CsvHeaders() const override { return {"link", "body"}; }
  std::vector<std::string> CsvRow() const override { return fields; }
  std::vector<std::string> fields;
};

// Fetches its page, writes it, and follows the page's links, which are its lines after the first.
struct PageJob final : Job {
  explicit PageJob(std::string url) {
    ID = url;
    URL = std::move(url);
    MaxRetries = 1;
  }
  ProcessResult Process(const Context&, trawl::Response& response) override {
    ProcessResult result;
    std::vector<std::string_view> lines = text::split(response.Body, "\n");
    result.Data = std::make_shared<Page>(URL, std::string(lines.front()));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      result.Children.push_back(std::make_shared<PageJob>(std::string(lines[i])));
    }
    return result;
  }
};

struct Site {
  // "/" links to two pages, and "/b" to a third; "/missing" is not there.
  test::LoopbackServer server{[this](http::Exchange& exchange) {
    const std::string& path = exchange.target();
    if (path == "/")
      return exchange.respond(200, {}, "home\n" + server.url("/a") + "\n" + server.url("/b"));
    if (path == "/a") return exchange.respond(200, {}, "page a");
    if (path == "/b") return exchange.respond(200, {}, "page b\n" + server.url("/c"));
    if (path == "/c") return exchange.respond(200, {}, "page, \"c\"");
    exchange.refuse(404);
  }};
};

struct Log {
  std::shared_ptr<logging::Logger> logger = std::make_shared<logging::Logger>(
      [this](std::string_view line) {
        std::lock_guard lock(mutex);
        text += line;
      },
      logging::Level::Info);
  std::mutex mutex;
  std::string text;
};

TEST(TrawlApp, ScrapesFromSeedsToTheResultsFileAndEndsWhenInactive) {
  Site site;
  files::TempDir folder;
  const Descriptor file = files::open_truncated(folder / "out.csv");
  Log log;
  test::FastClock clock(100);
  TrawlApp app(NewConfig(
      {csvwriter::NewCsvWriter(csvwriter::NewDescriptorEncoder(file))},
      {WithConcurrency(3), WithExitOnInactivity(60s), WithLogger(log.logger), WithClock(clock)}));
  app.Start({}, {std::make_shared<PageJob>(site.server.url("/")),
                 std::make_shared<PageJob>(site.server.url("/missing"))});
  app.Close();

  const std::string csv = files::read(folder / "out.csv");
  EXPECT_TRUE(csv.starts_with("link,body\n")) << csv;
  for (const char* row : {"/,home\n", "/a,page a\n", "/b,page b\n", "/c,\"page, \"\"c\"\"\"\n"}) {
    EXPECT_THAT(csv, HasSubstr(row));
  }
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
  EXPECT_THAT(log.text, HasSubstr("unexpected status code: 404"));
  EXPECT_THAT(log.text, HasSubstr("exiting due to inactivity"));
}

struct FailingWriter final : ResultWriter {
  void Run(const Context&, ResultStream& results) override {
    results.receive();
    throw std::runtime_error("disk full");
  }
};

TEST(TrawlApp, ReportsAWritersErrorAndTheCauseOfItsContext) {
  Site site;
  Log log;
  TrawlApp failing(
      NewConfig({std::make_shared<FailingWriter>()}, {WithLogger(log.logger), WithConcurrency(2)}));
  try {
    failing.Start({}, {std::make_shared<PageJob>(site.server.url("/"))});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "disk full");
  }

  // Without an inactivity limit only the context ends the run.
  CancelScope scope;
  files::TempDir folder;
  const Descriptor file = files::open_truncated(folder / "out.csv");
  TrawlApp app(NewConfig({csvwriter::NewCsvWriter(csvwriter::NewDescriptorEncoder(file))},
                         {WithLogger(log.logger)}));
  std::jthread cancel([&] {
    if (test::eventually([&] { return files::size(folder / "out.csv").value_or(0) > 0; })) {
      scope.cancel();
    }
  });
  EXPECT_THROW(app.Start(scope.context(), {std::make_shared<PageJob>(site.server.url("/a"))}),
               Canceled);

  // A writer that cannot store its last results when the context ends fails the run.
  struct FailingAtTheEnd final : ResultWriter {
    void Run(const Context& context, ResultStream&) override {
      context.wait();
      throw std::runtime_error("could not send the last leads");
    }
  };
  CancelScope ending;
  TrawlApp lossy(NewConfig({std::make_shared<FailingAtTheEnd>()}, {WithLogger(log.logger)}));
  std::jthread end([&] { ending.cancel(); });
  try {
    lossy.Start(ending.context(), {std::make_shared<PageJob>(site.server.url("/a"))});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "could not send the last leads");
  }
}

TEST(TrawlApp, StopEndsTheJobsAndLeavesTheWritersContextAlive) {
  // A run that is done ends as an inactive one does, so that the writers can save all they hold.
  struct Saving final : ResultWriter {
    void Run(const Context& context, ResultStream& results) override {
      while (results.receive(context)) first.set();
      closedAlive = !context.done();
    }
    Event first;
    std::atomic<bool> closedAlive{false};
  };
  Site site;
  Log log;
  auto writer = std::make_shared<Saving>();
  TrawlApp app(NewConfig({writer}, {WithLogger(log.logger)}));
  std::jthread stopper([&] {
    writer->first.wait();
    app.Stop();
  });
  EXPECT_NO_THROW(app.Start({}, {std::make_shared<PageJob>(site.server.url("/"))}));
  EXPECT_TRUE(writer->closedAlive);

  TrawlApp stoppedFirst(NewConfig({std::make_shared<Saving>()}, {WithLogger(log.logger)}));
  stoppedFirst.Stop();
  EXPECT_NO_THROW(stoppedFirst.Start({}, {std::make_shared<PageJob>(site.server.url("/a"))}));
}

// Loads its page in the browser and keeps whether the page says "welcome".
struct BrowserJob final : Job {
  explicit BrowserJob(std::string url) {
    ID = url;
    URL = std::move(url);
    Timeout = 20s;
  }
  ProcessResult Process(const Context&, trawl::Response& response) override {
    return {std::make_shared<Page>(URL, text::contains(response.Body, "welcome") ? "welcome" : "")};
  }
};

// An HTTP proxy that wants a login, and serves the pages of any site itself.
struct Proxy {
  std::atomic<int> refused{0};
  // Last, so that it serves only once the counter is there.
  test::LoopbackServer server{[this](http::Exchange& exchange) {
    const auto login = http::find_header(exchange.headers(), "Proxy-Authorization");
    if (login != "Basic c2NyYXBlcjpwYTU1LXdvcmQ=") {  // scraper:pa55-word
      ++refused;
      return exchange.respond(407, {{"Proxy-Authenticate", "Basic realm=\"test\""}}, "");
    }
    exchange.respond(200, {{"Content-Type", "text/html"}}, "<p>welcome</p>");
  }};
};

// Ends a run once `done` comes true.
void stopWhen(CancelScope& scope, std::jthread& stopper, std::function<bool()> done) {
  stopper = std::jthread([&scope, done = std::move(done)] {
    (void)test::eventually(done);
    scope.cancel();
  });
}

TEST(TrawlApp, RunsRealChromiumThroughAnAuthenticatingProxy) {
  const playwright::testing::BrowserEnvironment environment;
  Proxy proxy;
  files::TempDir folder;
  const Descriptor file = files::open_truncated(folder / "out.csv");
  Log log;
  TrawlApp app(NewConfig({csvwriter::NewCsvWriter(csvwriter::NewDescriptorEncoder(file))},
                         {WithJS({DisableImages()}), WithConcurrency(2), WithPageReuseLimit(2),
                          WithBrowserReuseLimit(200), WithLogger(log.logger),
                          WithProxies({"http://scraper:pa55-word@127.0.0.1:" +
                                       std::to_string(proxy.server.port())})}));
  CancelScope scope;
  std::jthread stopper;
  stopWhen(scope, stopper, [&] {
    const std::string csv = files::try_read(folder / "out.csv").value_or("");
    return std::count(csv.begin(), csv.end(), '\n') == 3;
  });
  EXPECT_THROW(
      app.Start(scope.context(), {std::make_shared<BrowserJob>("http://shop.test/"),
                                  std::make_shared<BrowserJob>("http://shop.test/contact")}),
      Canceled);
  const std::string csv = files::read(folder / "out.csv");
  EXPECT_TRUE(csv.starts_with("link,body\n")) << csv;
  EXPECT_THAT(csv, HasSubstr("\nhttp://shop.test/,welcome\n"));
  EXPECT_THAT(csv, HasSubstr("\nhttp://shop.test/contact,welcome\n"));
  EXPECT_GE(proxy.refused, 1) << log.text;
  EXPECT_THAT(log.text, Not(HasSubstr("pa55-word")));
  EXPECT_THAT(playwright::testing::Descendants(), IsEmpty());
}

TEST(TrawlApp, LogsABrowsersNetworkFailureAtErrorLevelWithItsName) {
  const playwright::testing::BrowserEnvironment environment;
  files::TempDir folder;
  const Descriptor file = files::open_truncated(folder / "out.csv");
  Log log;
  TrawlApp app(NewConfig({csvwriter::NewCsvWriter(csvwriter::NewDescriptorEncoder(file))},
                         {WithJS(), WithLogger(log.logger)}));
  CancelScope scope;
  std::jthread stopper;
  stopWhen(scope, stopper, [&] {
    std::lock_guard lock(log.mutex);
    return text::contains(log.text, "error while processing job");
  });
  EXPECT_THROW(app.Start(scope.context(), {std::make_shared<BrowserJob>("http://shop.invalid/")}),
               Canceled);
  EXPECT_EQ(files::read(folder / "out.csv"), "");
  EXPECT_THAT(log.text,
              ::testing::ContainsRegex(
                  R"(\{"level":"error","time":"[^"]+","message":"error while processing job")"));
  EXPECT_THAT(log.text, HasSubstr("net::ERR_NAME_NOT_RESOLVED")) << log.text;
  EXPECT_THAT(playwright::testing::Descendants(), IsEmpty());
}

}  // namespace
}  // namespace qm::trawl::trawlapp
