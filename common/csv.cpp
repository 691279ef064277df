/*
 * Reads and writes CSV. Reader splits a text in memory into fields, and StreamReader runs a Reader
 * over a growing buffer, rereading a record that the buffer's end may have cut. Writer appends
 * records to a string with quotes where needed, and complete_end tells how much of a text consists
 * of whole records.
 */
#include "common/csv.h"

#include <algorithm>
#include <utility>

namespace qm::csv {

Reader::Reader(std::string_view text, Dialect dialect) : text_(text), dialect_(dialect) {}

bool Reader::next(Record& record) {
  record.clear();
  return next_fields([&record](std::string_view field) {
    record.push_back(field);
    return true;
  });
}

void Reader::end_record() {
  // The line end is passed before the throw, so reading can go on with the next record; the
  // exchange clears the mark for it.
  skip_line_end();
  if (std::exchange(spoiled_, false)) throw MalformedRecord("carriage return outside quotes");
}

// Reuses the room of the fields of earlier records, which a record mostly repeats.
std::string& Reader::unescaped() {
  if (unescaped_used_ == unescaped_.size()) unescaped_.emplace_back();
  std::string& field = unescaped_[unescaped_used_++];
  field.clear();
  return field;
}

std::string_view Reader::read_field() {
  while (dialect_.skip_initial_blanks && skip(' ')) continue;
  // A quote opens a quoted field only as its first character, after any blanks the dialect skips.
  return skip(dialect_.quote) ? read_quoted() : read_bare();
}

std::string_view Reader::read_bare() {
  const std::size_t start = position_;
  const auto may_end_field = [delimiter = dialect_.delimiter](char c) {
    return c == delimiter || c == '\n' || c == '\r';
  };
  while (true) {
    position_ = std::find_if(text_.begin() + position_, text_.end(), may_end_field) - text_.begin();
    // Stops in front of the delimiter or line end without consuming it. A carriage return that
    // ends no line stays in the field and only marks the record, so the rest is still read before
    // end_record throws.
    if (at_line_end() || !skip('\r')) return text_.substr(start, position_ - start);
    spoiled_ = true;
  }
}

std::string_view Reader::read_quoted() {
  const auto read_to_quote = [this] {
    const std::size_t start = position_;
    // Without a closing quote the field takes all the remaining text.
    const std::size_t end = std::min(text_.find(dialect_.quote, start), text_.size());
    position_ = std::min(end + 1, text_.size());
    return text_.substr(start, end - start);
  };
  const std::string_view first = read_to_quote();
  // The common case needs no copy. The order matters: at_line_end is true at the end of the text,
  // which keeps the index in range.
  if (at_line_end() || text_[position_] == dialect_.delimiter) return first;

  std::string& field = unescaped().append(first);
  // A quote right after a closing one stands for a quote character: "a""b" reads a, then adds a
  // quote and b, giving a"b.
  while (skip(dialect_.quote)) {
    field += dialect_.quote;
    field += read_to_quote();
  }
  // Text after the closing quote is kept as it stands, so "a"b gives ab.
  return field += read_bare();
}

bool Reader::skip_line_end() {
  if (!at_line_end()) return false;
  skip('\r');
  skip('\n');
  return true;
}

// The end of the text counts as a line end, so a last record needs no newline.
bool Reader::at_line_end() const {
  const std::string_view rest = text_.substr(position_);
  if (rest.empty() || rest.front() == '\n') return true;
  return rest.front() == '\r' && (dialect_.lone_cr_ends_record || rest.starts_with("\r\n"));
}

StreamReader::StreamReader(More more, Dialect dialect)
    : more_(std::move(more)), dialect_(dialect) {}

bool StreamReader::next(Record& record) {
  constexpr std::size_t PIECE = std::size_t{1} << 20;
  while (true) {
    if (reader_) {
      // Remembered so that a record cut by the buffer's end can be read again from its first byte.
      const std::size_t start = reader_->position();
      bool read = false;
      try {
        read = reader_->next(record);
      } catch (const MalformedRecord&) {
        // At the very end of the buffer the error may come from a cut between \r and \n, so it
        // counts only once more input cannot change it.
        if (ended_ || reader_->position() < buffer_.size()) throw;
      }
      // A record that reaches the end of the buffer may go on in the next piece.
      if (read && (ended_ || reader_->position() < buffer_.size())) return true;
      if (ended_) return false;
      // Drops the records already returned. The reader looks into these bytes, so it must be
      // replaced too.
      buffer_.erase(0, start);
      reader_.reset();
    }
    // Doubling keeps a quote that is never closed from making the reading quadratic.
    const std::size_t wanted = std::max(2 * buffer_.size(), PIECE);
    while (!ended_ && buffer_.size() < wanted) ended_ = !more_(buffer_);
    reader_.emplace(buffer_, dialect_);
  }
}

Writer::Writer(std::string& out, std::string_view line_end, bool quote_leading_blank)
    : out_(out), line_end_(line_end), quote_leading_blank_(quote_leading_blank) {}

void Writer::add(std::string_view field) {
  if (fields_++ > 0) out_ += ',';
  // Remembers a sole empty field, which end_record has to write as a pair of quotes.
  blank_ = fields_ == 1 && field.empty();
  const auto needs_quotes = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
  const bool leading_blank =
      quote_leading_blank_ && !field.empty() && (field.front() == ' ' || field.front() == '\t');
  if (!leading_blank && std::ranges::none_of(field, needs_quotes)) {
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

// Returns the length of the leading part that ends with a whole record, or 0 if there is none.
// Doubled quotes keep the count even, so only an open field makes it odd.
std::size_t complete_end(std::string_view text) {
  const auto quotes_in = [](std::string_view bytes) {
    return static_cast<std::size_t>(std::ranges::count(bytes, '"'));
  };
  std::size_t end = text.rfind('\n');
  end = end == std::string_view::npos ? 0 : end + 1;
  std::size_t quotes = quotes_in(text.substr(0, end));
  // An odd count means that the cut falls inside a quoted field: give up whole lines until even.
  while (end > 0 && quotes % 2 == 1) {
    // Searching from end - 2 skips the newline that ends the line being dropped. For a\n"b\nc the
    // cut starts at 5 with one quote, then moves back to 2 with none.
    const std::size_t before = end >= 2 ? text.rfind('\n', end - 2) : std::string_view::npos;
    const std::size_t previous = before == std::string_view::npos ? 0 : before + 1;
    quotes -= quotes_in(text.substr(previous, end - previous));
    end = previous;
  }
  return end;
}

}  // namespace qm::csv
