/*
 * Checks the two launcher functions that work on their arguments alone: the choice of ports and
 * the comparison of versions.
 */
#include "app/quillmoor/launcher.h"

#include <gmock/gmock.h>

namespace qm::launcher {
namespace {

using ::testing::ElementsAre;

TEST(Launcher, CandidatePorts) {
  // LEADS_PORT wins over the base and is not followed by further ports.
  EXPECT_THAT(candidate_ports("9001", "7000"), ElementsAre(9001));
  EXPECT_EQ(candidate_ports(std::nullopt, std::nullopt).front(), 8790);
  EXPECT_EQ(candidate_ports(std::nullopt, std::nullopt).back(), 8799);
  EXPECT_EQ(candidate_ports(std::nullopt, "7000").back(), 7009);
  // An unreadable base falls back to the default, while an unreadable LEADS_PORT throws.
  EXPECT_EQ(candidate_ports(std::nullopt, "seven").front(), 8790);
  EXPECT_THROW(candidate_ports("x", std::nullopt), std::invalid_argument);
}

TEST(Launcher, VersionsCompareAsNumbers) {
  struct Case {
    const char* running;
    const char* ours;
    bool older;
  };
  // As text, 1.10.0 would sort before 1.9.0; as numbers, 9 < 10. A version that is the beginning
  // of a longer one is older.
  for (const Case& test : std::initializer_list<Case>{{"1.9.0", "1.10.0", true},
                                                      {"1.10", "1.9", false},
                                                      {"1.0", "1.0.0", true},
                                                      {"1.0.0", "1.0.0", false},
                                                      {"2", "1.9.9", false},
                                                      {"beta", "1.0", false},
                                                      {"", "1.0", false}}) {
    EXPECT_EQ(is_older(test.running, test.ours), test.older) << test.running << " " << test.ours;
  }
}

}  // namespace
}  // namespace qm::launcher
