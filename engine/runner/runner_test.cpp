#include "engine/runner/runner.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace qm::runner {
namespace {

struct Scripted final : Runner {
  std::function<void()> run = [] {};
  std::function<void()> close = [] {};
  int closed = 0;

  void Run(const Context& /*context*/) override { run(); }
  void Close() override {
    ++closed;
    close();
  }
};

TEST(RunAndClose, ClosesAfterEveryKindOfEndAndReportsTheRunsError) {
  Scripted done;
  RunAndClose(done, {});
  EXPECT_EQ(done.closed, 1);

  Scripted signalled;
  signalled.run = [] { throw Canceled(); };
  RunAndClose(signalled, {});
  EXPECT_EQ(signalled.closed, 1);

  Scripted failed;
  failed.run = [] { throw std::runtime_error("cannot write"); };
  failed.close = [] { throw std::runtime_error("cannot close"); };
  EXPECT_THROW(
      {
        try {
          RunAndClose(failed, {});
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "cannot write");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(failed.closed, 1);

  Scripted closing;
  closing.close = [] { throw std::runtime_error("cannot close"); };
  EXPECT_THROW(RunAndClose(closing, {}), std::runtime_error);
}

}  // namespace
}  // namespace qm::runner
