// ZIP archives that tests make up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// An entry of a ZIP archive: a file (mode 0644 unless told), a folder (a name ending in "/") or
// a symbolic link (with `link`).
struct ZipMember {
  std::string name;
  std::string content;
  int mode = 0644;
  std::string link;
};

// The archive of the members, in order. Throws std::runtime_error when one cannot be added.
std::string zip(const std::vector<ZipMember>& members);

// An archive of one file.
std::string zip(std::string_view name, std::string_view content);

}  // namespace qm::test
