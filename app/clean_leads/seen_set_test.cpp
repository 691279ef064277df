/*
 * Fills a set far past its first 64 slots and checks hits, misses and size.
 */
#include "app/clean_leads/seen_set.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::clean_leads {
namespace {

TEST(SeenSet, FindsEveryKeyItWasGivenAndNoOther) {
  SeenSet seen;
  std::vector<std::string> keys;
  for (int i = 0; i < 20000; ++i) keys.push_back("+1217555" + std::to_string(i));
  // The empty key takes no arena bytes but must still count as a key.
  keys.emplace_back("");
  for (std::size_t i = 0; i < keys.size(); i += 3) {
    const std::vector<std::string_view> batch(
        keys.begin() + static_cast<std::ptrdiff_t>(i),
        keys.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, keys.size())));
    seen.update(batch);
    // The second pass must add nothing, or size() would exceed the number of distinct keys.
    seen.update(batch);
  }
  EXPECT_EQ(seen.size(), keys.size());
  for (const std::string& key : keys) EXPECT_TRUE(seen.contains(key)) << key;
  // The numbers run from 0 to 19999, so -1 and 20000 lie just outside.
  for (const char* other : {"+1217555-1", "+121755520000", "ChIJ", " "}) {
    EXPECT_FALSE(seen.contains(other)) << other;
  }
}

}  // namespace
}  // namespace qm::clean_leads
