// The decisions of the line-type check, as pure functions from facts to an answer: the fixed rules
// for any number, then, for a North American one, its area code's entry and its carrier record.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app/phonetype/carrier_rules.h"
#include "app/phonetype/result.h"
#include "app/phonetype/store.h"

namespace qm::phonetype {

// A North American number that only the number database can answer.
struct NanpNumber {
  std::string digits;  // ten
  int npa = 0;         // area code
  int nxx = 0;         // exchange
  char x = '0';        // thousands digit

  bool operator==(const NanpNumber&) const = default;
};

// The answer for every number that needs no data: of no supported country, of a national plan,
// invalid, toll-free, premium-rate or a non-geographic service; otherwise the number to look up.
std::variant<ClassifyResult, NanpNumber> classify_without_data(std::string_view raw,
                                                               std::string_view hint);

// The answer when the area code is unknown, outside the United States and Canada, or not yet
// downloaded (an empty map means that nothing is); nothing when its blocks must be looked up.
std::optional<ClassifyResult> classify_by_area(const NanpNumber& number, const NpaMap& map);

// The answer from the number's carrier record, turned into a line type by the carrier rules;
// `carrier` is the brand of the record's company.
ClassifyResult classify_by_record(const NanpNumber& number, const Lookup& lookup,
                                  const CarrierRules& rules, std::string carrier);

// The answer while the database cannot be read.
ClassifyResult database_busy(const NanpNumber& number, std::string_view error);

}  // namespace qm::phonetype
