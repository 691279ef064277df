#include "trawl/trawlapp/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "trawl/adapters/providers/memory/memory.h"

namespace qm::trawl::trawlapp {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct NoWriter final : ResultWriter {
  void Run(const Context&, ResultStream&) override {}
};

std::vector<std::shared_ptr<ResultWriter>> oneWriter() { return {std::make_shared<NoWriter>()}; }

TEST(Config, StartsFromTheDefaultsAndAppliesOptionsInOrder) {
  const Config config =
      NewConfig(oneWriter(), {WithConcurrency(4), WithConcurrency(6), WithMaxPagesPerBrowser(3),
                              WithBrowserPoolSize(2), WithExitOnInactivity(3min),
                              WithJS({Headfull(), DisableImages()}), WithPageReuseLimit(2),
                              WithBrowserReuseLimit(200),
                              WithProxies({"http://u:p@127.0.0.1:3128", "socks5://127.0.0.1:1080",
                                           "socks5://u:p@127.0.0.1:1081"}),
                              WithProvider(memory::NewProvider())});
  EXPECT_EQ(config.Concurrency, 6);
  EXPECT_EQ(config.MaxPagesPerBrowser, 3);
  EXPECT_EQ(config.BrowserPoolSize, 2);
  EXPECT_EQ(config.ExitOnInactivity, 3min);
  EXPECT_EQ(config.Fetcher, FetcherKind::Browser);
  EXPECT_TRUE(config.Browser.Headfull);
  EXPECT_TRUE(config.Browser.DisableImages);
  EXPECT_EQ(config.PageReuseLimit, 2);
  EXPECT_EQ(config.BrowserReuseLimit, 200);
  EXPECT_EQ(config.Proxies.size(), 3u);
  EXPECT_TRUE(config.Provider);

  const Config defaults = NewConfig(oneWriter());
  EXPECT_EQ(defaults.Concurrency, 1);
  EXPECT_EQ(defaults.MaxPagesPerBrowser, 1);
  EXPECT_EQ(defaults.BrowserPoolSize, 0);
  EXPECT_EQ(defaults.Fetcher, FetcherKind::Http);
  EXPECT_EQ(NewConfig(oneWriter(), {WithStealth("firefox")}).Fetcher, FetcherKind::Stealth);
}

TEST(Config, RefusesBadSettingsWithTheFirstFailingOption) {
  struct Case {
    Options options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{WithConcurrency(0)}, "concurrency must be at least 1, not 0"},
      {{WithMaxPagesPerBrowser(0)}, "pages per browser must be at least 1, not 0"},
      {{WithBrowserPoolSize(-1)}, "browser pool size must be 0 or more, not -1"},
      {{WithProvider(nullptr)}, "provider cannot be nil"},
      {{WithConcurrency(-2), WithProvider(nullptr)}, "concurrency must be at least 1, not -2"},
      {{WithExitOnInactivity(-1s)}, "the inactivity limit must be 0 or more"},
      {{WithStealth("chrome")}, R"(unknown browser preset "chrome")"},
      {{WithPageReuseLimit(-1)}, "the page reuse limit must be 0 or more"},
      {{WithBrowserReuseLimit(-5)}, "the browser reuse limit must be 0 or more"},
      {{WithProxies({"ftp://127.0.0.1:21"})}, "invalid proxy"},
      {{WithProxies({"http://user:hunter2@:8080"})}, "invalid proxy http://"},
      {{WithProxies({"http://127.0.0.1"})}, "scheme://[user:password@]host:port"},
      // Such a port would fail only once the run had started, its results file emptied.
      {{WithProxies({"socks5://u:p@127.0.0.1:x1080"})}, "scheme://[user:password@]host:port"},
      {{WithProxies({"http://127.0.0.1:65536"})}, "scheme://[user:password@]host:port"},
      {{WithProxies({"socks5://:hunter2@127.0.0.1:1080"})}, "1 to 255 bytes each"},
      {{WithProxies({"socks5://lead@127.0.0.1:1080"})}, "1 to 255 bytes each"},
  };
  for (const Case& c : cases) {
    try {
      NewConfig(oneWriter(), c.options);
      ADD_FAILURE() << "accepted: " << c.error;
    } catch (const ConfigError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.error));
      EXPECT_THAT(error.what(), Not(HasSubstr("hunter2")));
    }
  }
  EXPECT_THROW(NewConfig({}), ConfigError);
}

}  // namespace
}  // namespace qm::trawl::trawlapp
