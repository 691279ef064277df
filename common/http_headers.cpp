/*
 * Finds headers by name and writes one as a single line.
 */
#include "common/http_headers.h"

#include "common/text.h"

namespace qm::http {

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (text::equals_ignoring_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

std::string header_line(const Header& header) {
  std::string line = header.name + ": " + header.value;
  // A zero byte goes too, as it would end the line early for C functions such as
  // curl_slist_append.
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return line;
}

}  // namespace qm::http
