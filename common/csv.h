// Reading and writing CSV.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::csv {

struct Dialect {
  char delimiter = ',';
  char quote = '"';
  bool skip_initial_blanks = false;
  // Whether a carriage return alone, outside quotes, ends a record. If not, it spoils the record.
  bool lone_cr_ends_record = true;
};

class MalformedRecord : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Record = std::vector<std::string_view>;

// Reads as leniently as spreadsheets do: a quote counts only at the start of a field, text after
// the closing quote joins the field, and a quote that is never closed runs to the end.
class Reader {
 public:
  // `text` must outlive the reader.
  explicit Reader(std::string_view text, Dialect dialect = {});

  // Reads the next record, whose fields stay valid until the next call; false at the end. A blank
  // line is a record without fields. After MalformedRecord, reading goes on with the next record.
  bool next(Record& record);

  // As next, but hands the fields to `keep` one by one, in order: a field stays valid until the
  // next call when `keep` returns true, and only during its call otherwise, so that a record of
  // countless fields need not be held.
  template <class Keep>
  bool next_fields(Keep&& keep);

  // The number of bytes read so far.
  std::size_t position() const { return position_; }

 private:
  void end_record();
  std::string& unescaped();
  std::string_view read_field();
  std::string_view read_bare();
  std::string_view read_quoted();
  bool skip(char c) {
    if (position_ == text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  bool skip_line_end();
  bool at_line_end() const;

  std::string_view text_;
  Dialect dialect_;
  std::size_t position_ = 0;
  bool spoiled_ = false;
  // Fields that are no plain piece of the text, the first `unescaped_used_` of them for the
  // current record; the others keep their room for the next. A deque never moves its elements.
  std::deque<std::string> unescaped_;
  std::size_t unescaped_used_ = 0;
};

template <class Keep>
bool Reader::next_fields(Keep&& keep) {
  unescaped_used_ = 0;
  if (position_ == text_.size()) return false;
  if (skip_line_end()) return true;
  do {
    const std::size_t used = unescaped_used_;
    if (!keep(read_field())) unescaped_used_ = used;
  } while (skip(dialect_.delimiter));
  end_record();
  return true;
}

// Reads the records of a text that comes in pieces, such as a file read a block at a time,
// holding about a megabyte of it, or the record at hand when that is longer: a record that runs
// into text not yet come is read again once more has come.
class StreamReader {
 public:
  // Appends the next piece of the text, if any, to its argument; false once the text has ended.
  using More = std::function<bool(std::string&)>;

  explicit StreamReader(More more, Dialect dialect = {});

  // As Reader::next.
  bool next(Record& record);

 private:
  More more_;
  Dialect dialect_;
  std::string buffer_;
  std::optional<Reader> reader_;
  bool ended_ = false;
};

// The end of the last whole record of a text that a writer may still be appending to, or that a
// crash cut: just after the last line feed at which the double quotes since the start are even;
// 0 when there is none.
std::size_t complete_end(std::string_view text);

// Appends comma-separated records to a text, quoting only the fields that need it.
class Writer {
 public:
  // `out` must outlive the writer. With `quote_leading_blank`, a field that starts with a blank or
  // a tab is quoted too, for readers that would trim it.
  explicit Writer(std::string& out, std::string_view line_end = "\r\n",
                  bool quote_leading_blank = false);

  void add(std::string_view field);
  void end_record();

  template <class Range>
  void write(const Range& fields) {
    for (const auto& field : fields) add(field);
    end_record();
  }

 private:
  std::string& out_;
  std::string line_end_;
  bool quote_leading_blank_;
  std::size_t fields_ = 0;
  bool blank_ = true;
};

}  // namespace qm::csv
