#include "app/phonetype/report.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

#include <archive.h>
#include <archive_entry.h>

#include "common/number.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::phonetype {
namespace {

// Large enough that a record rarely crosses a piece.
constexpr std::size_t PIECE = std::size_t{1} << 20;

// The white space of a report, read as latin-1.
bool is_report_space(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= '\t' && byte <= '\r') || (byte >= 0x1C && byte <= ' ') || byte == 0x85 ||
         byte == 0xA0;
}

std::string_view trimmed(std::string_view cell) {
  while (!cell.empty() && is_report_space(cell.front())) cell.remove_prefix(1);
  while (!cell.empty() && is_report_space(cell.back())) cell.remove_suffix(1);
  return cell;
}

// Reports are latin-1; the system's texts are UTF-8. Writes into `out`, whose room is reused
// from record to record.
void set_text(std::string& out, std::string_view latin1) {
  if (std::ranges::all_of(latin1, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(latin1);
  } else {
    out = utf8::from_latin1(latin1);
  }
}

void set_trimmed(std::string& out, std::string_view cell) { set_text(out, trimmed(cell)); }

void set_collapsed(std::string& out, std::string_view cell) {
  out.clear();
  bool ascii = true;
  std::size_t i = 0;
  while (i < cell.size()) {
    while (i < cell.size() && is_report_space(cell[i])) ++i;
    const std::size_t start = i;
    while (i < cell.size() && !is_report_space(cell[i])) {
      ascii = ascii && static_cast<unsigned char>(cell[i]) < 0x80;
      ++i;
    }
    if (i == start) break;
    if (!out.empty()) out += ' ';
    out.append(cell.substr(start, i - start));
  }
  if (!ascii) out = utf8::from_latin1(out);
}

std::optional<int> integer_of(std::string_view cell) {
  const auto value = number::parse_integer(trimmed(cell));
  if (!value || *value < -1'000'000 || *value > 1'000'000) return std::nullopt;
  return static_cast<int>(*value);
}

const Regex WIRELESS(
    "(?i)WIRELESS|CELLULAR|CELLCO|CINGULAR|MOBILITY|\\bPCS\\b|T-MOBILE|OMNIPOINT|METROPCS|"
    "SPRINT SPECTRUM|NEXTEL|POWERTEL|AERIAL COMM|SUNCOM|VOICESTREAM|ALLTEL|CRICKET|NTELOS|USCOC|"
    "BOOST|\\bMOBILE\\b|CELL ?ONE|FIDO SOLUTIONS|WIND TELE|STPCS");

// The records of a comma-separated report, whose cells may be quoted across lines.
class CsvRows {
 public:
  explicit CsvRows(std::string_view archive)
      : archive_(archive), reader_([this](std::string& out) {
          if (!text_) text_.emplace(archive_);
          return text_->read(out);
        }) {}
  // The reader reads through `this`.
  CsvRows(const CsvRows&) = delete;
  CsvRows& operator=(const CsvRows&) = delete;

  // The fields stay valid until the next call.
  bool next(csv::Record& record) { return reader_.next(record); }

 private:
  std::string_view archive_;
  std::optional<ArchiveText> text_;  // opened when the first record is asked for
  csv::StreamReader reader_;
};

// The lines of a report, without their ends.
class Lines {
 public:
  explicit Lines(std::string_view archive) : archive_(archive) {}

  bool next(std::string_view& line) {
    while (true) {
      const std::string_view rest = std::string_view(buffer_).substr(offset_);
      const std::size_t end = rest.find_first_of("\r\n");
      const bool cr_at_end = end != std::string_view::npos && rest[end] == '\r' &&
                             end + 1 == rest.size() && !finished_;
      if (end != std::string_view::npos && !cr_at_end) {
        line = rest.substr(0, end);
        offset_ += end + (rest.substr(end).starts_with("\r\n") ? 2 : 1);
        return true;
      }
      if (finished_) {
        if (rest.empty()) return false;
        line = rest;
        offset_ = buffer_.size();
        return true;
      }
      buffer_.erase(0, offset_);
      offset_ = 0;
      const std::size_t wanted = std::max(2 * buffer_.size(), PIECE);
      if (!text_) text_.emplace(archive_);
      while (!finished_ && buffer_.size() < wanted) finished_ = !text_->read(buffer_);
    }
  }

 private:
  std::string_view archive_;
  std::optional<ArchiveText> text_;
  std::string buffer_;
  std::size_t offset_ = 0;
  bool finished_ = false;
};

using Columns = std::unordered_map<std::string, std::size_t>;

std::optional<std::size_t> column(const Columns& columns, const char* name) {
  if (name == nullptr) return std::nullopt;
  const auto found = columns.find(name);
  if (found == columns.end()) return std::nullopt;
  return found->second;
}

// The cells of a row that counts, as the report writes them.
struct Cells {
  int npa = 0;
  int nxx = 0;
  std::string_view x;  // "A" for a whole exchange
  std::string_view ocn;
  std::string_view company;
  std::string_view rc;
  std::string_view region;
  std::string_view effective;
};

// The record of a row, written into `record`, whose room is reused from row to row.
void fill(BlockRecord& record, const Cells& cells) {
  record.npa = cells.npa;
  record.nxx = cells.nxx;
  set_trimmed(record.x, cells.x);
  set_trimmed(record.ocn, cells.ocn);
  set_collapsed(record.company, cells.company);
  record.ctype = carrier_type(record.ocn, record.company);
  set_trimmed(record.rc, cells.rc);
  set_trimmed(record.region, cells.region);
  record.effdate = mdy(cells.effective);
  record.discdate.clear();
  record.udate.clear();
}

// Where a comma-separated report keeps each field, by the exact name of its column.
struct CsvLayout {
  const char* status;
  std::array<std::string_view, 2> kept;  // the statuses of the rows that count
  const char* npa;
  const char* nxx;
  const char* x;  // none: every record is a whole exchange
  const char* ocn;
  const char* company;
  const char* rc;
  const char* region;
  const char* effective;  // none: no record has a date
};

constexpr CsvLayout US_BLOCKS = {
    .status = "STATUS",
    .kept = {"AS", "RT"},
    .npa = "NPA",
    .nxx = "NXX",
    .x = "X",
    .ocn = "OCN",
    .company = "Assigned To",
    .rc = "Rate Center",
    .region = "State",
    .effective = "Block Effective Date",
};

constexpr CsvLayout CA_CODES = {
    .status = "Status",
    .kept = {"In Service", "Assigned"},
    .npa = "NPA",
    .nxx = "CO Code (NXX)",
    .x = nullptr,
    .ocn = "OCN",
    .company = "Company",
    .rc = "Exchange Area",
    .region = "Province",
    .effective = nullptr,
};

// A comma-separated report with a header row.
class CsvReport final : public RecordStream {
 public:
  CsvReport(std::string_view archive, const CsvLayout& layout) : rows_(archive), layout_(layout) {}

  bool next(BlockRecord& record) override {
    if (!header_read_) {
      header_read_ = true;
      csv::Record header;
      if (!rows_.next(header)) return false;
      Columns columns;
      for (std::size_t i = 0; i < header.size(); ++i) columns[std::string(header[i])] = i;
      status_ = column(columns, layout_.status);
      npa_ = column(columns, layout_.npa);
      nxx_ = column(columns, layout_.nxx);
      x_ = column(columns, layout_.x);
      ocn_ = column(columns, layout_.ocn);
      company_ = column(columns, layout_.company);
      rc_ = column(columns, layout_.rc);
      region_ = column(columns, layout_.region);
      effective_ = column(columns, layout_.effective);
    }
    while (rows_.next(row_)) {
      if (!row_.empty() && take(record)) return true;
    }
    return false;
  }

 private:
  bool has(const std::optional<std::size_t>& at) const { return at && *at < row_.size(); }
  std::string_view cell(const std::optional<std::size_t>& at) const {
    return has(at) ? row_[*at] : std::string_view();
  }

  // Fills `record` from the current row; false to pass the row over.
  bool take(BlockRecord& record) {
    const std::string_view status = trimmed(cell(status_));
    if (status != layout_.kept[0] && status != layout_.kept[1]) return false;
    const bool whole_exchange = layout_.x == nullptr;
    if (!has(npa_) || !has(nxx_) || (!whole_exchange && !has(x_))) return false;
    const auto npa = integer_of(cell(npa_));
    const auto nxx = integer_of(cell(nxx_));
    if (!npa || !nxx) return false;
    fill(record, {.npa = *npa,
                  .nxx = *nxx,
                  .x = whole_exchange ? std::string_view("A") : cell(x_),
                  .ocn = cell(ocn_),
                  .company = cell(company_),
                  .rc = cell(rc_),
                  .region = cell(region_),
                  .effective = cell(effective_)});
    return true;
  }

  CsvRows rows_;
  const CsvLayout& layout_;
  csv::Record row_;
  bool header_read_ = false;
  std::optional<std::size_t> status_, npa_, nxx_, x_, ocn_, company_, rc_, region_, effective_;
};

bool is_exchange_code(std::string_view code) {
  const auto digits = [](std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return text::is_ascii_digit(c); });
  };
  return code.size() == 7 && code[3] == '-' && digits(code.substr(0, 3)) && digits(code.substr(4));
}

// Tab-separated, with no quoting: a quote is an ordinary character, but one around a cell goes.
class UsCodes final : public RecordStream {
 public:
  explicit UsCodes(std::string_view archive) : lines_(archive) {}

  bool next(BlockRecord& record) override {
    std::string_view line;
    if (!header_read_) {
      header_read_ = true;
      if (!lines_.next(line)) return false;
      const std::vector<std::string_view> header = text::split(line, "\t");
      for (std::size_t i = 0; i < header.size(); ++i) columns_[std::string(trimmed(header[i]))] = i;
      code_ = column(columns_, "NPA-NXX");
      ocn_ = column(columns_, "OCN");
      company_ = column(columns_, "Company");
      rc_ = column(columns_, "RateCenter");
      state_ = column(columns_, "State");
      effective_ = column(columns_, "EffectiveDate");
      use_ = column(columns_, "Use");
    }
    while (lines_.next(line)) {
      cells_ = text::split(line, "\t");
      const std::string_view code = cell(code_);
      const std::string_view ocn = cell(ocn_);
      const std::string_view use = cell(use_);
      if (!is_exchange_code(code) || ocn.empty() || (!use.empty() && use != "AS")) continue;
      fill(record, {.npa = std::stoi(std::string(code.substr(0, 3))),
                    .nxx = std::stoi(std::string(code.substr(4))),
                    .x = "A",
                    .ocn = ocn,
                    .company = cell(company_),
                    .rc = cell(rc_),
                    .region = cell(state_),
                    .effective = cell(effective_)});
      return true;
    }
    return false;
  }

 private:
  std::string_view cell(const std::optional<std::size_t>& at) const {
    if (!at || *at >= cells_.size()) return {};
    std::string_view value = trimmed(cells_[*at]);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return trimmed(value);
  }

  Lines lines_;
  Columns columns_;
  std::vector<std::string_view> cells_;
  std::optional<std::size_t> code_, ocn_, company_, rc_, state_, effective_, use_;
  bool header_read_ = false;
};

[[noreturn]] void fail(struct archive* handle, std::string_view what) {
  const char* reason = handle != nullptr ? archive_error_string(handle) : nullptr;
  throw std::runtime_error(std::string(what) + " (" + (reason != nullptr ? reason : "unknown") +
                           ")");
}

bool is_report_name(std::string_view name) {
  const std::string lowered = text::lower(name);
  return lowered.ends_with(".txt") || lowered.ends_with(".csv");
}

}  // namespace

std::string mdy(std::string_view date) {
  const std::string_view d = trimmed(date);
  const auto digits = [&](std::size_t at, std::size_t count) {
    return std::all_of(d.begin() + at, d.begin() + at + count, text::is_ascii_digit);
  };
  if (d.size() != 10 || d[2] != '/' || d[5] != '/' || !digits(0, 2) || !digits(3, 2) ||
      !digits(6, 4)) {
    return {};
  }
  return std::string(d.substr(6, 4)) + std::string(d.substr(0, 2)) + std::string(d.substr(3, 2));
}

std::string carrier_type(std::string_view ocn, std::string_view company) {
  if (company.empty()) return {};
  if (text::equals_ignoring_case(ocn, "MULT")) return {};
  if (WIRELESS.found_in(company)) return "W";
  if (std::ranges::any_of(ocn, [](char c) { return text::is_ascii_letter(c); })) return "C";
  return "I";
}

void ArchiveText::Closer::operator()(struct archive* handle) const { archive_read_free(handle); }

ArchiveText::ArchiveText(std::string_view bytes) : archive_(archive_read_new()) {
  struct archive* handle = archive_.get();
  if (handle == nullptr) throw std::bad_alloc();
  archive_read_support_format_zip(handle);
  if (archive_read_open_memory(handle, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    fail(handle, "the number data is not a readable ZIP archive");
  }
  while (true) {
    struct archive_entry* entry = nullptr;
    const int result = archive_read_next_header(handle, &entry);
    if (result == ARCHIVE_EOF) {
      throw std::runtime_error("the number data archive holds no .txt or .csv report");
    }
    if (result < ARCHIVE_WARN) fail(handle, "the number data is not a readable ZIP archive");
    const char* name = archive_entry_pathname(entry);
    if (archive_entry_filetype(entry) == AE_IFREG && name != nullptr && is_report_name(name)) {
      return;
    }
  }
}

ArchiveText::ArchiveText(ArchiveText&&) noexcept = default;
ArchiveText::~ArchiveText() = default;

bool ArchiveText::read(std::string& out) {
  constexpr std::size_t STEP = std::size_t{64} << 10;
  const std::size_t start = out.size();
  out.resize(start + STEP);
  const la_ssize_t got = archive_read_data(archive_.get(), out.data() + start, STEP);
  if (got < 0) {
    out.resize(start);
    fail(archive_.get(), "the number data archive is cut short or damaged");
  }
  out.resize(start + static_cast<std::size_t>(got));
  return got > 0;
}

std::unique_ptr<RecordStream> parse_us_codes(std::string_view archive) {
  return std::make_unique<UsCodes>(archive);
}

std::unique_ptr<RecordStream> parse_ca_codes(std::string_view archive) {
  return std::make_unique<CsvReport>(archive, CA_CODES);
}

std::unique_ptr<RecordStream> parse_us_blocks(std::string_view archive) {
  return std::make_unique<CsvReport>(archive, US_BLOCKS);
}

std::unique_ptr<RecordStream> parse_report(std::string_view name, std::string_view archive) {
  if (name == "us-codes") return parse_us_codes(archive);
  if (name == "ca-codes") return parse_ca_codes(archive);
  if (name == "us-blocks") return parse_us_blocks(archive);
  throw std::invalid_argument("no parser for the report " + std::string(name));
}

}  // namespace qm::phonetype
