/*
 * Wraps one error twice, then checks the joined text and the search through the causes.
 */
#include "common/error.h"

#include <gtest/gtest.h>

#include "common/context.h"

namespace qm {
namespace {

TEST(Error, WrappingAddsTextAndKeepsTheCause) {
  try {
    try {
      try {
        throw Canceled();
      } catch (...) {
        rethrow_with_context("reading");
      }
    } catch (...) {
      rethrow_with_context("importing");
    }
  } catch (const std::exception& error) {
    EXPECT_EQ(describe(error), "Error: importing: reading: canceled");
    // The search passes the importing and reading layers before it meets Canceled.
    EXPECT_TRUE(caused_by<Canceled>(error));
    EXPECT_FALSE(caused_by<DeadlineExceeded>(error));
  }
}

}  // namespace
}  // namespace qm
