// The names that users know carriers by.
#pragma once

#include <string>
#include <string_view>

namespace qm::phonetype {

// The brand of a carrier's legal name as the numbering reports spell it ("CELLCO PARTNERSHIP DBA
// VERIZON WIRELESS - NY" gives "Verizon Wireless"): a large carrier's brand, otherwise the name
// tidied of its state code, trade-name clause and company form, in title case. Empty for empty.
std::string brand(std::string_view company);

}  // namespace qm::phonetype
