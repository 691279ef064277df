#include <cstdint>
#include <limits>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

#include "common/files.h"
#include "common/json.h"
#include "common/number.h"

namespace qm::json {
namespace {

constexpr std::size_t MAX_DEPTH = 512;

using Status = boost::json::error_code;
using Piece = boost::json::string_view;

// Builds a value as Boost's own parser does, except that real numbers are read exactly: Boost's
// can be off in the last place, which changes a coordinate each time it is stored and read.
class Builder {
 public:
  static constexpr std::size_t max_object_size = Object::max_size();
  static constexpr std::size_t max_array_size = Array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  Builder() { stack_.reset(); }

  Value release() { return stack_.release(); }

  static bool on_document_begin(Status&) { return true; }
  static bool on_document_end(Status&) { return true; }
  static bool on_array_begin(Status&) { return true; }
  static bool on_object_begin(Status&) { return true; }
  static bool on_number_part(Piece, Status&) { return true; }
  static bool on_comment_part(Piece, Status&) { return true; }
  static bool on_comment(Piece, Status&) { return true; }

  bool on_array_end(std::size_t size, Status&) { return stack_.push_array(size), true; }
  bool on_object_end(std::size_t size, Status&) { return stack_.push_object(size), true; }
  bool on_key_part(Piece piece, std::size_t, Status&) { return stack_.push_chars(piece), true; }
  bool on_key(Piece piece, std::size_t, Status&) { return stack_.push_key(piece), true; }
  bool on_string_part(Piece piece, std::size_t, Status&) { return stack_.push_chars(piece), true; }
  bool on_string(Piece piece, std::size_t, Status&) { return stack_.push_string(piece), true; }
  bool on_int64(std::int64_t value, Piece, Status&) { return stack_.push_int64(value), true; }
  bool on_uint64(std::uint64_t value, Piece, Status&) { return stack_.push_uint64(value), true; }
  bool on_bool(bool value, Status&) { return stack_.push_bool(value), true; }
  bool on_null(Status&) { return stack_.push_null(), true; }

  bool on_double(double approximate, Piece digits, Status&) {
    stack_.push_double(number::parse_real(digits).value_or(approximate));
    return true;
  }

 private:
  boost::json::value_stack stack_;
};

}  // namespace

Value parse(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = MAX_DEPTH;
  boost::json::basic_parser<Builder> parser(options);
  Status status;
  const std::size_t used = parser.write_some(/*more=*/false, text.data(), text.size(), status);
  if (!status && used < text.size()) status = boost::json::error::extra_data;
  if (status) throw ParseError("invalid JSON: " + status.message());
  return parser.handler().release();
}

std::optional<Object> parse_object(std::string_view text) {
  try {
    Value value = parse(text);
    if (!value.is_object()) return std::nullopt;
    return std::move(value.get_object());
  } catch (const ParseError&) {
    return std::nullopt;
  }
}

Value load(const std::filesystem::path& path) {
  try {
    return parse(files::try_read(path).value_or("null"));
  } catch (const ParseError&) {
    return nullptr;
  }
}

}  // namespace qm::json
