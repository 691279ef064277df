// The four parts of a lead's address, from the engine's structured address and its address line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/clean_leads/row.h"

namespace qm::clean_leads {

struct Address {
  std::string street;
  std::string city;
  std::string state;  // a region code where one is known, else the region as given
  std::string postal_code;

  bool operator==(const Address&) const = default;
};

// The postal code of a region name of the United States, Canada or Australia, looked up in
// lower case ("québec" gives "QC"); nothing for an unknown name.
std::optional<std::string_view> region_code(std::string_view name);

// The parts read from an address line: a trailing country name is dropped, then the line is read
// as a United States address, a bare region and ZIP code, a Canadian, an Australian and a British
// one, in that order. A line that fits none is all street.
Address read_address_line(std::string_view line);

// The structured address of the row's "complete_address" JSON object; nothing when the cell is
// empty, is no JSON object or names nothing but a country.
std::optional<Address> read_address_object(std::string_view cell);

// The row's address: the structured one, with its missing parts taken from the address line
// when both name the same postal code or the structured one names none. Never fails.
Address split_address(const RawRow& row);

}  // namespace qm::clean_leads
