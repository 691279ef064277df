// The numbering reports: the text inside a downloaded ZIP archive, and the records in it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv.h"

struct archive;

namespace qm::phonetype {

// One number block, or a whole exchange when `x` is "A", as the reports give it and the number
// database stores it.
struct BlockRecord {
  int npa = 0;
  int nxx = 0;
  std::string x;  // the thousands digit, or "A"
  std::string ocn;
  std::string company;
  std::string ctype;  // "W", "C", "I" or empty
  std::string rc;
  std::string region;
  std::string effdate;  // YYYYMMDD or empty
  std::string discdate;
  std::string udate;

  bool operator==(const BlockRecord&) const = default;
};

// "03/15/2024" as "20240315"; empty for any other form. Month and day are not checked.
std::string mdy(std::string_view date);

// "W" (wireless), "C" (competitive) or "I" (incumbent) by the carrier's name and operating company
// number; empty without a company or for OCN "MULT".
std::string carrier_type(std::string_view ocn, std::string_view company);

// The first member of a ZIP archive whose name ends in ".txt" or ".csv", decompressed piece by
// piece. Throws std::runtime_error when the bytes are no readable archive, or hold no such member.
class ArchiveText {
 public:
  // `archive` must outlive the object.
  explicit ArchiveText(std::string_view archive);
  ArchiveText(ArchiveText&&) noexcept;
  ~ArchiveText();

  // Appends the next piece to `out`; false at the end. A damaged or cut archive throws.
  bool read(std::string& out);

 private:
  struct Closer {
    void operator()(struct archive* handle) const;
  };
  std::unique_ptr<struct archive, Closer> archive_;
};

// The records of one report, read as they are asked for, in file order. The archive's bytes must
// outlive it. Rows that cannot be used are passed over; a damaged archive throws.
class RecordStream {
 public:
  virtual ~RecordStream() = default;
  virtual bool next(BlockRecord& record) = 0;
};

// The three reports: "us-codes" (US exchanges, tab-separated), "ca-codes" (Canadian exchanges)
// and "us-blocks" (US thousands blocks), the two last comma-separated.
inline constexpr std::string_view SOURCES[] = {"us-codes", "ca-codes", "us-blocks"};

std::unique_ptr<RecordStream> parse_us_codes(std::string_view archive);
std::unique_ptr<RecordStream> parse_ca_codes(std::string_view archive);
std::unique_ptr<RecordStream> parse_us_blocks(std::string_view archive);

// The parser of the report of that name; throws std::invalid_argument for another name.
std::unique_ptr<RecordStream> parse_report(std::string_view name, std::string_view archive);

}  // namespace qm::phonetype
