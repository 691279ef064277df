// The identifiers that a place link carries:
//   /maps/place/<name>/data=…!1s0x<hex>:0x<hex>…!3d<latitude>!4d<longitude>…!19s<place id>?…
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::listing {

struct PlaceLink {
  std::string Name;    // the name in the path, unescaped; empty when absent
  std::string DataID;  // "0x…:0x…" in lower case; empty when absent
  std::string Cid;     // the second number of DataID as an unsigned decimal; empty when absent
  std::optional<double> Latitude;
  std::optional<double> Longitude;
  std::string PlaceID;  // empty when absent
};

// Reads a link, relative or absolute. Any of its parts may be missing; nothing fails.
PlaceLink ParsePlaceLink(std::string_view link);

// Whether the link leads to a place page.
bool IsPlaceLink(std::string_view link);

}  // namespace qm::listing
