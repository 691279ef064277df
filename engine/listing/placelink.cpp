/*
 * Finds the identifiers in a place link by searching for their markers, each on its own, so a
 * missing part leaves its field empty and the others unaffected.
 */
#include "engine/listing/placelink.h"

#include <charconv>
#include <cstdint>

#include "common/number.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/url.h"
#include "engine/listing/selectors.h"

namespace qm::listing {
namespace {

// At most 16 hex digits a side, so each number fits in 64 bits.
const Regex DATA_ID(R"(!1s(0x[0-9a-fA-F]{1,16}):(0x[0-9a-fA-F]{1,16}))");
const Regex LATITUDE(R"(!3d(-?[0-9]+(?:\.[0-9]+)?))");
const Regex LONGITUDE(R"(!4d(-?[0-9]+(?:\.[0-9]+)?))");
const Regex PLACE_ID(R"(!19s([^!?&#/]+))");
const Regex NAME(R"(/maps/place/([^/?#]+))");

// The limit itself is allowed: with 90, "90" is kept and "95.0" gives nothing, as if the marker
// were absent.
std::optional<double> coordinate(const Regex& pattern, std::string_view text, double limit) {
  const std::optional<Match> match = pattern.search(text);
  if (!match) return std::nullopt;
  const std::optional<double> value = number::parse_real((*match)[1]);
  if (!value || *value < -limit || *value > limit) return std::nullopt;
  return value;
}

std::string decimalOf(std::string_view hex) {
  std::uint64_t value = 0;
  // from_chars accepts no "0x" in base 16, so it is removed first; DATA_ID guarantees that it is
  // there. "0x10" gives "16".
  hex.remove_prefix(2);
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (error != std::errc() || end != hex.data() + hex.size()) return {};
  return std::to_string(value);
}

}  // namespace

bool IsPlaceLink(std::string_view link) { return text::contains(link, SELECTORS.PlacePath); }

PlaceLink ParsePlaceLink(std::string_view link) {
  // Browsers and servers escape some of "!:" in paths; the identifiers never hold a "%".
  const std::string path = url::unescape(text::cut(link, "?").before);
  PlaceLink place;
  if (const std::optional<Match> name = NAME.search(path)) {
    place.Name = std::string(text::trim(text::replace_all((*name)[1], "+", " ")));
  }
  if (const std::optional<Match> data = DATA_ID.search(path)) {
    // Lower case makes links that differ only in the case of their hex digits give equal ids.
    place.DataID = text::lower(std::string((*data)[1]) + ":" + std::string((*data)[2]));
    place.Cid = decimalOf((*data)[2]);
  }
  place.Latitude = coordinate(LATITUDE, path, 90);
  place.Longitude = coordinate(LONGITUDE, path, 180);
  if (const std::optional<Match> id = PLACE_ID.search(path)) place.PlaceID = std::string((*id)[1]);
  return place;
}

}  // namespace qm::listing
