#include "app/server/leads/export_format.h"

#include "app/phonetype/normalize.h"
#include "app/phonetype/result.h"
#include "app/server/validation/lines.h"
#include "common/text.h"

namespace qm::leads {
namespace {

std::string_view calling_code(phonetype::Country country) {
  switch (country) {
    case phonetype::Country::us:
      return "1";
    case phonetype::Country::gb:
      return "44";
    case phonetype::Country::au:
      return "61";
    case phonetype::Country::cz:
      return "420";
    case phonetype::Country::none:
      break;
  }
  return {};
}

}  // namespace

std::string_view export_line_label(std::string_view line_type) {
  return phonetype::parse_line_type(line_type) ? validation::line_label(line_type) : "Not checked";
}

std::string clean_phone(std::string_view raw) {
  const phonetype::Normalized number = phonetype::normalize(raw);
  if (number.country == phonetype::Country::none) return std::string(text::trim(raw));
  return "+" + std::string(calling_code(number.country)) + number.digits;
}

}  // namespace qm::leads
