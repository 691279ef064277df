// The CSV reader on any bytes, in each dialect. In the default one, whatever it reads must read
// back the same after the writer has written it, or an export would not hold what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"
#include "fuzz/expect.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// The records of `text`, or false when one of them is malformed.
bool read_all(std::string_view text, qm::csv::Dialect dialect, Records& out) {
  qm::csv::Reader reader(text, dialect);
  qm::csv::Record record;
  bool well_formed = true;
  std::size_t position = 0;
  while (true) {
    try {
      if (!reader.next(record)) break;
      out.emplace_back(record.begin(), record.end());
    } catch (const qm::csv::MalformedRecord&) {
      well_formed = false;
    }
    // Every call reads something, or the import would spin on one record.
    qm::fuzz::expect(reader.position() > position && reader.position() <= text.size(),
                     "each call reads something of the text");
    position = reader.position();
  }
  return well_formed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static constexpr char DELIMITERS[] = {',', ';', '\t', '|'};
  const qm::csv::Dialect dialect{.delimiter = DELIMITERS[flags & 3],
                                 .skip_initial_blanks = (flags & 4) != 0,
                                 .lone_cr_ends_record = (flags & 8) == 0};
  Records records;
  const bool well_formed = read_all(text, dialect, records);
  if (!well_formed || dialect.delimiter != ',' || dialect.skip_initial_blanks) return 0;

  std::string written;
  qm::csv::Writer writer(written);
  for (const auto& record : records) writer.write(record);
  Records again;
  qm::fuzz::expect(read_all(written, dialect, again) && again == records,
                   "written records read back the same");
  return 0;
}
