/*
 * Checks how contexts end: through a parent, by timeout, and with their scope.
 */
#include "common/context.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/testing/clocks.h"

namespace qm {
namespace {

TEST(Context, TheFirstCauseTravelsDownButNotUp) {
  CancelScope root;
  CancelScope parent(root.context());
  const CancelScope child(parent.context());
  parent.cancel(std::make_exception_ptr(std::runtime_error("disk full")));
  // The second cancel brings Canceled, which must not replace "disk full".
  parent.cancel();

  EXPECT_EQ(message_of(child.context().cause()), "disk full");
  // A scope made under an ended parent starts out ended, with the same cause.
  EXPECT_EQ(message_of(CancelScope(parent.context()).context().cause()), "disk full");
  EXPECT_FALSE(root.context().done());
}

TEST(Context, EndsWhenItsTimeIsUp) {
  test::FakeClock clock;
  const CancelScope scope({}, 1h, clock);
  scope.context().wait();
  EXPECT_THROW(scope.context().throw_if_done(), DeadlineExceeded);
}

TEST(Context, EndsWithItsScopeAndWakesSleepers) {
  // Declared before the scope so that it is destroyed after it: the scope cancels first, then the
  // join returns promptly instead of after an hour.
  std::jthread sleeper;
  const CancelScope scope({}, 1h, Clock::system());
  sleeper = std::jthread([context = scope.context()] {
    EXPECT_FALSE(Clock::system().sleep(context, 1h));
    EXPECT_THROW(context.throw_if_done(), Canceled);
  });
}

}  // namespace
}  // namespace qm
