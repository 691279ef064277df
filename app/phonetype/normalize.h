// Reading a phone number as a person or a spreadsheet wrote it.
#pragma once

#include <string>
#include <string_view>

#include "app/phonetype/result.h"

namespace qm::phonetype {

struct Normalized {
  Country country = Country::none;
  // With a country, the national significant number in ASCII digits, without a trunk 0 (ten
  // digits for the North American plan); without one, the digits of the text.
  std::string digits;

  bool operator==(const Normalized&) const = default;
};

// The country (of the North American plan, which includes Canada, the United Kingdom, Australia
// or the Czech Republic) and the national number of `raw`. `hint` is a two-letter country code in
// any case, or empty; "CA" counts as "US". A hint enables its own country's guesses and turns off
// those made for a number without one. Never fails; safe from any thread.
Normalized normalize(std::string_view raw, std::string_view hint = {});

// `text` with every digit of another script, superscripts and circled digits included, replaced
// by the ASCII digit of the same value.
std::string ascii_digits(std::string_view text);

}  // namespace qm::phonetype
