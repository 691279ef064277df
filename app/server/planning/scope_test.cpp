#include "app/server/planning/scope.h"

#include <gmock/gmock.h>

#include "app/server/core/areas.h"
#include "app/server/planning/test_app.h"

namespace qm::planning {
namespace {

TEST(Scope, NamesTheFirstTwoRegionsAndCountsTheRest) {
  const core::AreaData data = core::parse_areas(test::AREAS);
  using Codes = std::vector<std::string>;
  EXPECT_EQ(region_names(data.areas, "US", Codes{"OH", "ZZ", "TX", "OH"}),
            (Codes{"Ohio", "Texas", "Ohio"}));
  EXPECT_EQ(region_names(data.areas, "DE", Codes{"TX"}), Codes{});
  const std::vector<std::tuple<std::string, Codes, std::string>> cases = {
      {"US", {}, ""},
      {"US", {"ZZ"}, ""},
      {"US", {"OH"}, "Ohio"},
      {"US", {"OH", "TX"}, "Ohio, Texas"},
      {"US", {"OH", "TX", "OH", "TX"}, "Ohio, Texas +2"},
      {"US", {"TX", "CA", "OH"}, "All of USA"},
      {"GB", {"SE", "LDN"}, "All of the UK"},
      {"CA", {"ON", "QC"}, "All of Canada"},
      {"AU", {"NSW"}, "All of Australia"},
  };
  for (const auto& [country, codes, label] : cases) {
    EXPECT_EQ(scope_label(data.areas, country, codes), label) << country << codes.size();
  }
}

}  // namespace
}  // namespace qm::planning
