// The fast-mode reader of a Maps search reply, and the place links in it, on any body. A reply it
// cannot read throws std::runtime_error and nothing else; each place it finds lies within the
// radius and is found once.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/listing/placelink.h"
#include "engine/listing/searchjob.h"
#include "fuzz/expect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool limited = (data[0] & 1) != 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const qm::listing::GeoPoint center{40.7128, -74.006};
  const double radius = limited ? 5000 : 0;

  qm::listing::ParsePlaceLink(body);
  qm::listing::IsPlaceLink(body);
  try {
    const auto places =
        qm::listing::PlacesOfSearchReply(body, "https://maps.example.test", center, radius);
    std::unordered_set<std::string> keys;
    for (const auto& place : places) {
      qm::fuzz::expect(keys.insert(place.IdentityKey()).second, "a place is found once");
      qm::fuzz::expect(!limited || qm::listing::DistanceMeters(
                                       center, {place.Latitude, place.Longtitude}) <= radius,
                       "a place lies within the radius");
      place.CsvRow();
    }
  } catch (const std::runtime_error&) {
    // No page of results, as documented.
  }
  return 0;
}
