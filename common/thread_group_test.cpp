#include "common/thread_group.h"

#include <gtest/gtest.h>

#include "common/event.h"
#include "common/testing/clocks.h"

namespace qm {
namespace {

TEST(ThreadGroup, LetsFinishedThreadsGoAndKeepsTheOnesAtWork) {
  Event release;
  ThreadGroup group;
  group.start([&] { release.wait(); });
  for (int round = 0; round < 50; ++round) group.start([] {});
  // Once the short ones have ended, a start holds the long one and its own. Joining the long one
  // would hang here.
  EXPECT_TRUE(test::eventually([&] {
    group.start([] {});
    return group.size() <= 2;
  }));
  release.set();
}

}  // namespace
}  // namespace qm
