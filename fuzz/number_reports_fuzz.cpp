// The three number-report parsers, on any archive bytes, or on any report text in a well-formed
// archive. A damaged archive may throw std::runtime_error, and nothing else; every record's texts
// are valid UTF-8, as the number database stores them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/phonetype/report.h"
#include "common/testing/zip.h"
#include "common/utf8.h"
#include "fuzz/expect.h"

namespace {

void check(const qm::phonetype::BlockRecord& r) {
  for (const std::string* text :
       {&r.x, &r.ocn, &r.company, &r.ctype, &r.rc, &r.region, &r.effdate, &r.discdate, &r.udate}) {
    qm::fuzz::expect(qm::utf8::is_valid(*text), "record texts are UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto flags = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  static constexpr const char* MEMBERS[] = {"allutlzd.txt", "COCodeStatus_ALL.csv",
                                            "thousands.csv"};
  const std::size_t report = (flags & 3) % 3;
  const std::string archive =
      (flags & 4) != 0 ? std::string(bytes) : qm::test::zip(MEMBERS[report], bytes);
  try {
    const auto records = qm::phonetype::parse_report(qm::phonetype::SOURCES[report], archive);
    qm::phonetype::BlockRecord record;
    while (records->next(record)) check(record);
  } catch (const std::runtime_error&) {
    // A damaged archive, as documented.
  }
  return 0;
}
