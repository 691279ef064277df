#include "trawl/adapters/fetchers/jshttp/jshttp.h"

#include <csignal>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/event.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"
#include "trawl/browser.h"

namespace qm::trawl::jshttp {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A results page drawn by script: a feed that grows when scrolled to its end, and a consent
// button that must be pressed.
constexpr const char* FEED_PAGE = R"(<!doctype html>
<html><body>
<button onclick="document.title = 'rejected'">Reject all</button>
<img src="/pixel.png">
<div role="feed" style="height: 200px; overflow: auto"></div>
<script>
  const feed = document.querySelector('[role=feed]');
  let shown = 0;
  function more() {
    for (let i = 0; i < 5 && shown < 15; ++i, ++shown) {
      const link = document.createElement('a');
      link.href = '/maps/place/' + shown;
      link.textContent = 'place ' + shown;
      link.style.display = 'block';
      link.style.height = '100px';
      feed.appendChild(link);
    }
    if (shown == 15) feed.insertAdjacentHTML('beforeend', "<p>You've reached the end of the list.</p>");
  }
  feed.addEventListener('scroll', () => setTimeout(more, 50));
  setTimeout(more, 50);
</script>
</body></html>)";

struct Site {
  Site()
      : server([this](http::Exchange& exchange) {
          const std::string& path = exchange.target();
          if (path == "/feed")
            return exchange.respond(200, {{"Content-Type", "text/html"}}, FEED_PAGE);
          if (path == "/pixel.png") {
            ++images;
            return exchange.respond(200, {{"Content-Type", "image/png"}}, "not really a png");
          }
          if (path == "/stall") {
            ++stalled;
            release.wait_for(120s);
            return;
          }
          if (path.starts_with("/page/")) {
            return exchange.respond(200, {{"Content-Type", "text/html"}},
                                    "<title>" + path.substr(6) + "</title><p>hello</p>");
          }
          exchange.refuse(404);
        }) {}
  ~Site() { release.set(); }

  std::atomic<int> images{0};
  std::atomic<int> stalled{0};
  Event release;
  test::LoopbackServer server;
};

// Loads a page, and when it is the feed, scrolls it to its end and presses the button.
struct PageJob final : Job {
  explicit PageJob(std::string url, Duration timeout = 30s) {
    URL = std::move(url);
    Timeout = timeout;
  }

  trawl::Response BrowserActions(const Context& context, BrowserPage& page) override {
    trawl::Response response = Job::BrowserActions(context, page);
    if (response.Error || !URL.ends_with("/feed")) return response;
    try {
      if (!page.WaitForSelector(context, "[role=feed] a", Timeout)) throw BrowserError("no feed");
      while (
          !page.EvaluateExpression(
                   context, "document.body.innerText.includes(\"You've reached the end\")", Timeout)
               .as_bool()) {
        const json::Value shown = page.EvaluateExpression(
            context,
            "() => { const f = document.querySelector('[role=feed]'); f.scrollTop = "
            "f.scrollHeight; return f.querySelectorAll('a').length; }",
            Timeout, {}, true);
        if (!page.WaitForFunction(context,
                                  "n => document.querySelectorAll('[role=feed] a').length > n || "
                                  "document.body.innerText.includes('end of the list')",
                                  Timeout, shown)) {
          throw BrowserError("the feed stopped growing");
        }
      }
      page.Click(context, "button:has-text('Reject all')", Timeout);
      const json::Value seen = page.EvaluateExpression(
          context,
          "([selector]) => ({links: document.querySelectorAll(selector).length, title: "
          "document.title})",
          Timeout, json::Array{"[role=feed] a"}, true);
      response.Body = json::write(seen, json::COMPACT);
    } catch (const std::exception&) {
      context.throw_if_done();
      response.Error = std::current_exception();
    }
    return response;
  }

  ProcessResult Process(const Context&, trawl::Response&) override { return {}; }
};

class BrowserFetcher : public ::testing::Test {
 protected:
  std::unique_ptr<Fetcher> make(Options options = {}) {
    return NewFetcher({}, std::move(options), logger);
  }

  playwright::testing::BrowserEnvironment environment;
  std::string log;
  std::mutex logMutex;
  logging::Logger logger{[this](std::string_view line) {
                           std::lock_guard lock(logMutex);
                           log += line;
                         },
                         logging::Level::Info};
  Site site;
};

TEST_F(BrowserFetcher, DrivesRealChromiumThroughPooledPages) {
  std::unique_ptr<Fetcher> fetcher = make({.PoolSize = 2,
                                           .PagesPerBrowser = 2,
                                           .PageReuseLimit = 2,
                                           .BrowserReuseLimit = 3,
                                           .DisableImages = true});
  PageJob feed(site.server.url("/feed"));
  const Response scrolled = fetcher->Fetch({}, feed);
  ASSERT_FALSE(scrolled.Error) << message_of(scrolled.Error);
  EXPECT_EQ(scrolled.StatusCode, 200);
  EXPECT_EQ(scrolled.Body, R"({"links":15,"title":"rejected"})");
  EXPECT_EQ(site.images, 0);

  // Four at once on four lanes, more often than the pages and contexts may serve.
  std::vector<std::future<Response>> fetched;
  for (int i = 0; i < 12; ++i) {
    fetched.push_back(std::async(std::launch::async, [&, i] {
      PageJob job(site.server.url("/page/" + std::to_string(i)));
      return fetcher->Fetch({}, job);
    }));
  }
  for (int i = 0; i < 12; ++i) {
    const Response response = fetched[i].get();
    ASSERT_FALSE(response.Error) << message_of(response.Error);
    EXPECT_THAT(response.Body, HasSubstr("<title>" + std::to_string(i) + "</title>"));
  }
  fetcher->Close();
  EXPECT_THAT(playwright::testing::Descendants(), IsEmpty());
  EXPECT_THAT(log, Not(HasSubstr(R"("level":"error")")));
}

TEST_F(BrowserFetcher, ShowsImagesUnlessTheyAreOff) {
  std::unique_ptr<Fetcher> fetcher = make();
  PageJob feed(site.server.url("/feed"));
  ASSERT_FALSE(fetcher->Fetch({}, feed).Error);
  EXPECT_EQ(site.images, 1);
}

TEST_F(BrowserFetcher, FailsOnTheNetworkWithTheBrowsersErrorName) {
  std::unique_ptr<Fetcher> fetcher = make();
  PageJob away("http://shop.invalid/");
  const Response response = fetcher->Fetch({}, away);
  ASSERT_TRUE(response.Error);
  EXPECT_THAT(message_of(response.Error), HasSubstr("net::ERR_NAME_NOT_RESOLVED"));
  // The page that failed is not lent again, and the next load works.
  PageJob next(site.server.url("/page/next"));
  EXPECT_FALSE(fetcher->Fetch({}, next).Error);
}

TEST_F(BrowserFetcher, GivesUpOnAPageThatStalls) {
  std::unique_ptr<Fetcher> fetcher = make();
  PageJob stall(site.server.url("/stall"), 2s);
  const Response response = fetcher->Fetch({}, stall);
  ASSERT_TRUE(response.Error);
  EXPECT_TRUE(caused_by<BrowserTimeout>(response.Error)) << message_of(response.Error);
  EXPECT_EQ(site.stalled, 1);
  PageJob next(site.server.url("/page/next"));
  EXPECT_FALSE(fetcher->Fetch({}, next).Error);

  // A fetch whose context ends stops at once.
  CancelScope scope;
  std::future<Response> waiting = std::async(std::launch::async, [&] {
    PageJob again(site.server.url("/stall"), 60s);
    return fetcher->Fetch(scope.context(), again);
  });
  ASSERT_TRUE(test::eventually([&] { return site.stalled == 2; }));
  scope.cancel();
  EXPECT_THROW(waiting.get(), Canceled);
}

TEST_F(BrowserFetcher, ReplacesABrowserThatCrashed) {
  std::unique_ptr<Fetcher> fetcher = make();
  std::future<Response> stalled = std::async(std::launch::async, [&] {
    PageJob stall(site.server.url("/stall"), 60s);
    return fetcher->Fetch({}, stall);
  });
  ASSERT_TRUE(test::eventually([&] { return site.stalled == 1; }));
  const std::vector<pid_t> browsers = playwright::testing::LaunchedBrowsers();
  ASSERT_EQ(browsers.size(), 1u);
  ::kill(browsers[0], SIGKILL);
  const Response failed = stalled.get();
  ASSERT_TRUE(failed.Error);
  EXPECT_TRUE(caused_by<BrowserClosed>(failed.Error)) << message_of(failed.Error);

  PageJob next(site.server.url("/page/after"));
  const Response response = fetcher->Fetch({}, next);
  ASSERT_FALSE(response.Error) << message_of(response.Error);
  EXPECT_THAT(response.Body, HasSubstr("<title>after</title>"));
  EXPECT_THAT(log, HasSubstr("the browser ended; starting a new one"));
  fetcher->Close();
  EXPECT_THAT(playwright::testing::Descendants(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty(environment.Temporary()));
}

}  // namespace
}  // namespace qm::trawl::jshttp
