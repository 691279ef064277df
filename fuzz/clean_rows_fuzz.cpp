// Row cleaning on any results text, read as the import reads it, under options taken from the first
// byte. Each row counts under exactly one reason, and what is kept is valid UTF-8 with a phone in
// E.164 form or none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clean_leads/pipeline.h"
#include "app/clean_leads/scan.h"
#include "common/csv.h"
#include "common/utf8.h"
#include "fuzz/expect.h"

namespace {

// "+" and digits, where digits of other scripts stay as they were written.
bool e164(std::string_view phone) {
  if (phone.empty()) return true;
  if (phone.size() < 3 || phone.front() != '+') return false;
  for (const char32_t c : qm::utf8::CodePoints(phone.substr(1))) {
    if (!qm::clean_leads::scan::is_digit(c)) return false;
  }
  return true;
}

void check(const qm::clean_leads::CleanRow& row) {
  for (const std::string_view value : row.ghl_values()) {
    qm::fuzz::expect(qm::utf8::is_valid(value), "kept fields are UTF-8");
  }
  qm::fuzz::expect(qm::utf8::is_valid(row.place_id) && qm::utf8::is_valid(row.input_id),
                   "kept identifiers are UTF-8");
  qm::fuzz::expect(e164(row.phone), "a kept phone is E.164 or empty");
}

std::size_t counted(const qm::clean_leads::Stats& s) {
  return s.incomplete + s.closed + s.no_match + s.excluded + s.has_website + s.no_website +
         s.no_email + s.no_phone + s.not_business + s.dup + s.kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto flags = data[0];
  static constexpr const char* COUNTRIES[] = {"us", "ca", "gb", "au"};
  qm::clean_leads::Options options{.no_website = (flags & 4) != 0,
                                   .keep_closed = (flags & 8) != 0,
                                   .country = COUNTRIES[flags & 3],
                                   .require_phone = (flags & 16) == 0,
                                   .require_website = (flags & 32) != 0,
                                   .require_email = (flags & 64) != 0};
  if (flags & 128) {
    options.include = qm::clean_leads::keywords("plumber, roof,caf\xC3\xA9");
    options.exclude = qm::clean_leads::keywords("supply");
  }
  const std::string text = qm::utf8::replace_invalid(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  qm::clean_leads::RowCleaner cleaner(options);
  qm::csv::Reader reader(qm::utf8::without_bom(text));
  qm::csv::Record record;
  std::optional<qm::clean_leads::Header> header;
  std::size_t rows = 0;
  while (true) {
    try {
      if (!reader.next(record)) break;
    } catch (const qm::csv::MalformedRecord&) {
      continue;
    }
    if (record.empty()) continue;
    if (!header) {
      header.emplace(std::vector<std::string>(record.begin(), record.end()));
      continue;
    }
    ++rows;
    if (const auto kept = cleaner.clean(qm::clean_leads::RawRow(*header, record))) check(*kept);
  }
  const qm::clean_leads::Stats& stats = cleaner.stats();
  qm::fuzz::expect(stats.rows == rows && counted(stats) == rows && stats.toll_free <= stats.kept,
                   "each row counts under one reason");
  return 0;
}
