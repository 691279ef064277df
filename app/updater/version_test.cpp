/*
 * Checks the keys that ver() makes and the order that comparing them as vectors gives.
 */
#include "app/updater/version.h"

#include <gmock/gmock.h>

namespace qm::updater {
namespace {

TEST(Version, KeysAreTheNumbersBetweenTheDotsOrZero) {
  const std::vector<std::pair<json::Value, VersionKey>> cases = {
      {"1.2.0", {1, 2, 0}}, {" 1 . +2 ", {1, 2}}, {"-1.3", {-1, 3}},
      {"1.3-beta", {0}},    {"1..2", {0}},        {"", {0}},
      {nullptr, {0}},       {"+-1", {0}},         {2, {2}},
      {"1.x", {0}},
  };
  for (const auto& [version, key] : cases) {
    EXPECT_EQ(ver(version), key) << json::write(version, json::COMPACT);
  }
}

TEST(Version, ComparesNumbersAndLengthsNotTexts) {
  EXPECT_GT(ver("1.10.0"), ver("1.9.9"));
  // (1, 2) is the beginning of (1, 2, 0), and of two such vectors the shorter is the smaller.
  EXPECT_GT(ver("1.2.0"), ver("1.2"));
  EXPECT_GT(ver("2"), ver("1.99.99"));
  EXPECT_EQ(ver("garbage"), ver("0"));
  EXPECT_LT(ver("garbage"), ver("1"));
}

}  // namespace
}  // namespace qm::updater
