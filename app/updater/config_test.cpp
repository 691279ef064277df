/*
 * Checks the channel for each machine type, including the empty one of a failed uname.
 */
#include "app/updater/config.h"

#include <gmock/gmock.h>

namespace qm::updater {
namespace {

TEST(Config, OnlyAnIntelMacHasTheIntelChannel) {
  EXPECT_EQ(channel_of("x86_64"), "mac-intel");
  EXPECT_EQ(channel_of("arm64"), "mac");
  EXPECT_EQ(channel_of(""), "mac");
}

}  // namespace
}  // namespace qm::updater
