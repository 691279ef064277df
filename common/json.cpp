#include "common/json.h"

#include <cmath>
#include <iterator>
#include <utility>

#include <boost/json/visit.hpp>
#include <fmt/format.h>

#include "common/utf8.h"

namespace qm::json {
namespace {

class Writer {
 public:
  explicit Writer(Style style) : style_(style) {}

  std::string take() { return std::move(out_); }

  void write(const Value& value) { boost::json::visit(*this, value); }

  void operator()(std::nullptr_t) { out_ += "null"; }
  void operator()(bool flag) { out_ += flag ? "true" : "false"; }
  void operator()(std::int64_t integer) { out_ += std::to_string(integer); }
  void operator()(std::uint64_t integer) { out_ += std::to_string(integer); }
  void operator()(const boost::json::string& text) { write_text(text); }

  void operator()(double real) {
    if (!std::isfinite(real)) return (*this)(nullptr);
    const std::string digits = fmt::to_string(real);
    out_ += digits;
    if (style_.marked_reals && digits.find_first_of(".e") == std::string::npos) out_ += ".0";
  }

  void operator()(const Array& array) {
    out_ += '[';
    ++depth_;
    for (const Value& element : array) {
      if (&element != array.begin()) write_separator(',');
      write_line_start();
      write(element);
    }
    close(!array.empty(), ']');
  }

  void operator()(const Object& object) {
    out_ += '{';
    ++depth_;
    for (const auto& entry : object) {
      if (&entry != object.begin()) write_separator(',');
      write_line_start();
      write_text(entry.key());
      out_ += ':';
      if (style_.spaced || style_.indent > 0) out_ += ' ';
      write(entry.value());
    }
    close(!object.empty(), '}');
  }

 private:
  void write_separator(char separator) {
    out_ += separator;
    if (style_.spaced && style_.indent == 0) out_ += ' ';
  }

  void write_line_start() {
    if (style_.indent == 0) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(style_.indent) * static_cast<std::size_t>(depth_), ' ');
  }

  void close(bool had_elements, char bracket) {
    --depth_;
    if (had_elements) write_line_start();
    out_ += bracket;
  }

  void write_text(std::string_view text) {
    out_ += '"';
    for (const char32_t c : utf8::CodePoints(text)) write_character(c);
    out_ += '"';
  }

  void write_character(char32_t c) {
    constexpr std::u32string_view SHORT_ESCAPED = U"\"\\\b\f\n\r\t";
    constexpr std::string_view SHORT_ESCAPES = "\"\\bfnrt";
    if (c >= ' ' && c < 0x80 && c != '"' && c != '\\') {
      out_ += static_cast<char>(c);
    } else if (c >= 0x80 && !style_.ascii_only) {
      utf8::append(out_, c);
    } else if (const std::size_t at = SHORT_ESCAPED.find(c); at != std::u32string_view::npos) {
      out_ += {'\\', SHORT_ESCAPES[at]};
    } else if (c <= 0xFFFF) {
      write_escape(c);
    } else {
      write_escape(0xD800 + ((c - 0x10000) >> 10));
      write_escape(0xDC00 + (c & 0x3FF));
    }
  }

  void write_escape(std::uint32_t unit) {
    fmt::format_to(std::back_inserter(out_), "\\u{:04x}", unit);
  }

  Style style_;
  int depth_ = 0;
  std::string out_;
};

const Value& null_value() {
  static const Value NOTHING;
  return NOTHING;
}

}  // namespace

std::string write(const Value& value, Style style) {
  Writer writer(style);
  writer.write(value);
  return writer.take();
}

const Value& member(const Object& object, std::string_view key) {
  const Value* found = object.if_contains(key);
  return found != nullptr ? *found : null_value();
}

const Value& member(const Value& value, std::string_view key) {
  return value.is_object() ? member(value.get_object(), key) : null_value();
}

const Array& elements(const Value& value) {
  static const Array NONE;
  return value.is_array() ? value.get_array() : NONE;
}

bool is_set(const Value& value) {
  if (value.is_bool()) return value.get_bool();
  if (value.is_string()) return !value.get_string().empty();
  if (value.is_array()) return !value.get_array().empty();
  if (value.is_object()) return !value.get_object().empty();
  return to_real(value).value_or(0) != 0;
}

std::string to_text(const Value& value) {
  if (value.is_null()) return {};
  return value.is_string() ? std::string(value.get_string()) : write(value, SPACED);
}

std::optional<double> to_real(const Value& value) {
  if (!value.is_number()) return std::nullopt;
  return value.to_number<double>();
}

}  // namespace qm::json
