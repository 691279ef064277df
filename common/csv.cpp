#include "common/csv.h"

#include <algorithm>
#include <utility>

namespace qm::csv {

Reader::Reader(std::string_view text, Dialect dialect) : text_(text), dialect_(dialect) {}

bool Reader::next(Record& record) {
  record.clear();
  unescaped_.clear();
  if (position_ == text_.size()) return false;
  if (skip_line_end()) return true;
  do {
    record.push_back(read_field());
  } while (skip(dialect_.delimiter));
  skip_line_end();
  if (std::exchange(spoiled_, false)) throw MalformedRecord("carriage return outside quotes");
  return true;
}

std::string_view Reader::read_field() {
  while (dialect_.skip_initial_blanks && skip(' ')) continue;
  return skip(dialect_.quote) ? read_quoted() : read_bare();
}

std::string_view Reader::read_bare() {
  const std::size_t start = position_;
  const auto may_end_field = [delimiter = dialect_.delimiter](char c) {
    return c == delimiter || c == '\n' || c == '\r';
  };
  while (true) {
    position_ = std::find_if(text_.begin() + position_, text_.end(), may_end_field) - text_.begin();
    if (at_line_end() || !skip('\r')) return text_.substr(start, position_ - start);
    spoiled_ = true;
  }
}

std::string_view Reader::read_quoted() {
  const auto read_to_quote = [this] {
    const std::size_t start = position_;
    const std::size_t end = std::min(text_.find(dialect_.quote, start), text_.size());
    position_ = std::min(end + 1, text_.size());
    return text_.substr(start, end - start);
  };
  const std::string_view first = read_to_quote();
  if (at_line_end() || text_[position_] == dialect_.delimiter) return first;

  std::string& field = unescaped_.emplace_back(first);
  while (skip(dialect_.quote)) {
    field += dialect_.quote;
    field += read_to_quote();
  }
  return field += read_bare();
}

bool Reader::skip(char c) {
  if (position_ == text_.size() || text_[position_] != c) return false;
  ++position_;
  return true;
}

bool Reader::skip_line_end() {
  if (!at_line_end()) return false;
  skip('\r');
  skip('\n');
  return true;
}

bool Reader::at_line_end() const {
  const std::string_view rest = text_.substr(position_);
  if (rest.empty() || rest.front() == '\n') return true;
  return rest.front() == '\r' && (dialect_.lone_cr_ends_record || rest.starts_with("\r\n"));
}

Writer::Writer(std::string& out, std::string_view line_end) : out_(out), line_end_(line_end) {}

void Writer::add(std::string_view field) {
  if (fields_++ > 0) out_ += ',';
  blank_ = fields_ == 1 && field.empty();
  const auto needs_quotes = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
  if (std::ranges::none_of(field, needs_quotes)) {
    out_ += field;
    return;
  }
  out_ += '"';
  for (const char c : field) {
    if (c == '"') out_ += '"';
    out_ += c;
  }
  out_ += '"';
}

void Writer::end_record() {
  // One empty field would otherwise read back as no field at all.
  if (fields_ == 1 && blank_) out_ += "\"\"";
  out_ += line_end_;
  fields_ = 0;
}

}  // namespace qm::csv
