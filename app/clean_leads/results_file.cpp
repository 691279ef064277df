#include "app/clean_leads/results_file.h"

#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/csv.h"
#include "common/files.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

std::size_t first_invalid_byte(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const utf8::Decoded next = utf8::decode(bytes.substr(at));
    if (!next.valid) break;
    at += next.size;
  }
  return at;
}

}  // namespace

void read_results(const std::filesystem::path& path,
                  const std::function<void(const RawRow&)>& visit) {
  std::string content;
  try {
    content = files::read(path);
  } catch (const std::system_error& error) {
    throw InputError(error.what());
  }
  if (!utf8::is_valid(content)) {
    throw InputError(fmt::format("cannot read {}: not UTF-8 text (byte {} is invalid)",
                                 path.string(), first_invalid_byte(content)));
  }
  csv::Reader reader(utf8::without_bom(content));
  csv::Record record;
  std::optional<Header> header;
  while (reader.next(record)) {
    if (record.empty()) continue;
    if (!header) {
      header.emplace(std::vector<std::string>(record.begin(), record.end()));
      continue;
    }
    visit(RawRow(*header, record));
  }
}

}  // namespace qm::clean_leads
