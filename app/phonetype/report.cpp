#include "app/phonetype/report.h"

#include <algorithm>
#include <cctype>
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
  explicit CsvRows(std::string_view archive) : archive_(archive) {}

  // The fields stay valid until the next call.
  bool next(csv::Record& record) {
    while (true) {
      if (reader_) {
        const std::size_t start = reader_->position();
        if (reader_->next(record) && (finished_ || reader_->position() < window_.size())) {
          return true;
        }
        if (finished_) return false;
        // The record may go on in text that is not read yet.
        buffer_.erase(0, start);
        reader_.reset();
      }
      // Doubling keeps a quote that is never closed from making the reading quadratic.
      const std::size_t wanted = std::max(2 * buffer_.size(), PIECE);
      if (!text_) text_.emplace(archive_);
      while (!finished_ && buffer_.size() < wanted) finished_ = !text_->read(buffer_);
      window_ = buffer_;
      reader_.emplace(window_);
    }
  }

 private:
  std::string_view archive_;
  std::optional<ArchiveText> text_;  // opened when the first record is asked for
  std::string buffer_;
  std::string_view window_;
  std::optional<csv::Reader> reader_;
  bool finished_ = false;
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
  const auto found = columns.find(name);
  if (found == columns.end()) return std::nullopt;
  return found->second;
}

// A comma-separated report with a header row.
class CsvReport : public RecordStream {
 public:
  explicit CsvReport(std::string_view archive) : rows_(archive) {}

  bool next(BlockRecord& record) override {
    if (!header_read_) {
      header_read_ = true;
      csv::Record header;
      if (!rows_.next(header)) return false;
      for (std::size_t i = 0; i < header.size(); ++i) columns_[std::string(header[i])] = i;
      on_header(columns_);
    }
    while (rows_.next(row_)) {
      if (!row_.empty() && take(record)) return true;
    }
    return false;
  }

 protected:
  virtual void on_header(const Columns& columns) = 0;
  // Fills `record` from the current row; false to pass the row over.
  virtual bool take(BlockRecord& record) = 0;

  bool has(const std::optional<std::size_t>& at) const { return at && *at < row_.size(); }
  std::string_view cell(const std::optional<std::size_t>& at) const {
    return has(at) ? row_[*at] : std::string_view();
  }

 private:
  CsvRows rows_;
  csv::Record row_;
  Columns columns_;
  bool header_read_ = false;
};

class UsBlocks final : public CsvReport {
 public:
  using CsvReport::CsvReport;

 private:
  void on_header(const Columns& columns) override {
    status_ = column(columns, "STATUS");
    npa_ = column(columns, "NPA");
    nxx_ = column(columns, "NXX");
    x_ = column(columns, "X");
    ocn_ = column(columns, "OCN");
    company_ = column(columns, "Assigned To");
    rc_ = column(columns, "Rate Center");
    state_ = column(columns, "State");
    effective_ = column(columns, "Block Effective Date");
  }

  bool take(BlockRecord& record) override {
    const std::string_view status = trimmed(cell(status_));
    if (status != "AS" && status != "RT") return false;
    if (!has(npa_) || !has(nxx_) || !has(x_)) return false;
    const auto npa = integer_of(cell(npa_));
    const auto nxx = integer_of(cell(nxx_));
    if (!npa || !nxx) return false;
    record.npa = *npa;
    record.nxx = *nxx;
    set_trimmed(record.x, cell(x_));
    set_trimmed(record.ocn, cell(ocn_));
    set_collapsed(record.company, cell(company_));
    record.ctype = carrier_type(record.ocn, record.company);
    set_trimmed(record.rc, cell(rc_));
    set_trimmed(record.region, cell(state_));
    record.effdate = mdy(cell(effective_));
    record.discdate.clear();
    record.udate.clear();
    return true;
  }

  std::optional<std::size_t> status_, npa_, nxx_, x_, ocn_, company_, rc_, state_, effective_;
};

class CaCodes final : public CsvReport {
 public:
  using CsvReport::CsvReport;

 private:
  void on_header(const Columns& columns) override {
    status_ = column(columns, "Status");
    npa_ = column(columns, "NPA");
    nxx_ = column(columns, "CO Code (NXX)");
    ocn_ = column(columns, "OCN");
    company_ = column(columns, "Company");
    rc_ = column(columns, "Exchange Area");
    province_ = column(columns, "Province");
  }

  bool take(BlockRecord& record) override {
    const std::string_view status = trimmed(cell(status_));
    if (status != "In Service" && status != "Assigned") return false;
    if (!has(npa_) || !has(nxx_)) return false;
    const auto npa = integer_of(cell(npa_));
    const auto nxx = integer_of(cell(nxx_));
    if (!npa || !nxx) return false;
    record.npa = *npa;
    record.nxx = *nxx;
    record.x.assign("A");
    set_trimmed(record.ocn, cell(ocn_));
    set_collapsed(record.company, cell(company_));
    record.ctype = carrier_type(record.ocn, record.company);
    set_trimmed(record.rc, cell(rc_));
    set_trimmed(record.region, cell(province_));
    record.effdate.clear();
    record.discdate.clear();
    record.udate.clear();
    return true;
  }

  std::optional<std::size_t> status_, npa_, nxx_, ocn_, company_, rc_, province_;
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
      record.npa = std::stoi(std::string(code.substr(0, 3)));
      record.nxx = std::stoi(std::string(code.substr(4)));
      record.x.assign("A");
      set_text(record.ocn, ocn);
      set_collapsed(record.company, cell(company_));
      record.ctype = carrier_type(record.ocn, record.company);
      set_text(record.rc, cell(rc_));
      set_text(record.region, cell(state_));
      record.effdate = mdy(cell(effective_));
      record.discdate.clear();
      record.udate.clear();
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

bool is_report_name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".txt") || name.ends_with(".csv");
}

}  // namespace

std::string mdy(std::string_view date) {
  const std::string_view d = text::trim(date);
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
  return std::make_unique<CaCodes>(archive);
}

std::unique_ptr<RecordStream> parse_us_blocks(std::string_view archive) {
  return std::make_unique<UsBlocks>(archive);
}

std::unique_ptr<RecordStream> parse_report(std::string_view name, std::string_view archive) {
  if (name == "us-codes") return parse_us_codes(archive);
  if (name == "ca-codes") return parse_ca_codes(archive);
  if (name == "us-blocks") return parse_us_blocks(archive);
  throw std::invalid_argument("no parser for the report " + std::string(name));
}

}  // namespace qm::phonetype
