/*
 * Appends the capacity options for four pairs of settings to a list that already holds one option,
 * then builds the framework's configuration from it, so that both the number of options and their
 * effect are checked.
 */
#include "engine/runner/capacity.h"

#include <gtest/gtest.h>

#include "common/channel.h"

namespace qm::runner {
namespace {

struct NoWriter final : trawl::ResultWriter {
  void Run(const Context&, trawl::ResultStream&) override {}
};

TEST(Capacity, PassesOnOnlyWhatDiffersFromTheDefaults) {
  struct Case {
    int pages, pool;
    std::size_t added;
    int wantPages, wantPool;
  };
  for (const Case& c :
       {Case{1, 0, 0, 1, 0}, Case{3, 0, 1, 3, 0}, Case{1, 2, 1, 1, 2}, Case{4, 5, 2, 4, 5}}) {
    Config config;
    config.MaxPagesPerBrowser = c.pages;
    config.BrowserPoolSize = c.pool;
    const trawl::trawlapp::Options options =
        AppendBrowserCapacityOptions({trawl::trawlapp::WithConcurrency(2)}, config);
    // The 1 is WithConcurrency, which must survive the appending: 4 pages and a pool of 5 make 3
    // options.
    EXPECT_EQ(options.size(), 1 + c.added) << c.pages << " " << c.pool;
    const trawl::trawlapp::Config made =
        trawl::trawlapp::NewConfig({std::make_shared<NoWriter>()}, options);
    EXPECT_EQ(made.Concurrency, 2);
    EXPECT_EQ(made.MaxPagesPerBrowser, c.wantPages);
    EXPECT_EQ(made.BrowserPoolSize, c.wantPool);
  }
}

}  // namespace
}  // namespace qm::runner
