#include "app/phonetype/plans.h"

#include <string>

namespace qm::phonetype {
namespace {

bool starts_any(std::string_view digits, std::initializer_list<std::string_view> prefixes) {
  for (const std::string_view prefix : prefixes) {
    if (digits.starts_with(prefix)) return true;
  }
  return false;
}

// The number that the first `count` digits make; -1 for a shorter text.
int leading(std::string_view digits, std::size_t count) {
  if (digits.size() < count) return -1;
  return std::stoi(std::string(digits.substr(0, count)));
}

LineType gb_type(std::string_view d) {
  if (d.starts_with("70")) return LineType::other;
  if (d.starts_with("76") && !d.starts_with("7624")) return LineType::pager;
  if (d.starts_with("7")) return d.size() == 10 ? LineType::mobile : LineType::invalid;
  if (d.starts_with("2")) return d.size() == 10 ? LineType::landline : LineType::invalid;
  if (d.starts_with("1")) return LineType::landline;
  if (d.starts_with("56")) return LineType::voip;
  if (starts_any(d, {"80", "500"})) return LineType::tollfree;
  if (d.starts_with("9")) return LineType::premium;
  if (starts_any(d, {"3", "55", "84", "87"})) return LineType::other;
  return LineType::invalid;
}

LineType au_type(std::string_view d) {
  if (d.starts_with("1800")) return LineType::tollfree;
  if (d.starts_with("13")) return LineType::other;
  if (d.starts_with("19")) return LineType::premium;
  if (d.size() != 9) return LineType::invalid;
  if (d.starts_with("4")) return LineType::mobile;
  if (starts_any(d, {"2", "3", "7", "8"})) return LineType::landline;
  if (d.starts_with("5")) return LineType::voip;
  return LineType::invalid;
}

LineType cz_type(std::string_view d) {
  const int p3 = leading(d, 3);
  const int p2 = leading(d, 2);
  const int p1 = leading(d, 1);
  if ((p3 >= 601 && p3 <= 608) || (p3 >= 702 && p3 <= 705) || p2 == 72 || p2 == 73 || p2 == 77 ||
      p2 == 79) {
    return LineType::mobile;
  }
  if (p1 >= 2 && p1 <= 5) return LineType::landline;
  if (p3 == 910) return LineType::voip;
  if (p3 == 800) return LineType::tollfree;
  if (p2 == 81 || p2 == 83 || p2 == 84) return LineType::other;
  if (p2 == 90) return LineType::premium;
  return LineType::invalid;
}

}  // namespace

ClassifyResult classify_gb(std::string_view digits) {
  return make_result("+44" + std::string(digits), Country::gb, gb_type(digits), "UK number range");
}

ClassifyResult classify_au(std::string_view digits) {
  return make_result("+61" + std::string(digits), Country::au, au_type(digits),
                     "Australian number range");
}

ClassifyResult classify_cz(std::string_view digits) {
  return make_result("+420" + std::string(digits), Country::cz, cz_type(digits),
                     "Czech numbering plan");
}

}  // namespace qm::phonetype
