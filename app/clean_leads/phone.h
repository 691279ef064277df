// Phone numbers in E.164 form.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qm::clean_leads {

// North American toll-free area codes.
inline constexpr std::array<std::string_view, 7> TOLL_FREE = {"800", "833", "844", "855",
                                                              "866", "877", "888"};

struct Phone {
  std::string number;  // "+", the calling code and the national number; empty when unusable
  bool toll_free = false;

  bool operator==(const Phone&) const = default;
};

// `raw` without a trailing extension ("x12", "ext. 4", "#5") under the numbering rules of
// `country`: "gb" British, "au" Australian, any other code North American. A number that does
// not fit them, or that is written as international ("+…") with another country's calling code,
// gives an empty number. Never fails; safe on any thread.
Phone normalize_phone(std::string_view raw, std::string_view country);

}  // namespace qm::clean_leads
