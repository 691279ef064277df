#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::http {

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};

// In the order in which they travel.
using Headers = std::vector<Header>;

// The value of the first header of that name in any letter case. It points into `headers`.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// "Name: value", with any line break taken out so that a value cannot add headers of its own.
std::string header_line(const Header& header);

}  // namespace qm::http
