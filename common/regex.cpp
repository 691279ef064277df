#include "common/regex.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/core.h>
#include <pcre2.h>

#include "common/handle.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm {
namespace {

constexpr std::uint32_t MAX_GROUPS = 64;
constexpr std::size_t JIT_STACK_START = std::size_t{32} << 10;
constexpr std::size_t JIT_STACK_MAX = std::size_t{8} << 20;

using Code = Handle<pcre2_code, pcre2_code_free>;

PCRE2_SPTR bytes_of(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
}

std::string error_text(int code) {
  std::array<PCRE2_UCHAR, 256> message{};
  pcre2_get_error_message(code, message.data(), message.size());
  return reinterpret_cast<const char*>(message.data());
}

Code compile(std::string_view pattern, std::uint32_t anchors) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  Code code(pcre2_compile(bytes_of(pattern), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | anchors, &error,
                          &offset, nullptr));
  if (!code) throw RegexError(fmt::format("{} at {} of {}", error_text(error), offset, pattern));
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // on failure the interpreter runs it
  return code;
}

// What one thread needs for matching, made once.
class Matcher {
 public:
  static Matcher& of_this_thread() {
    thread_local Matcher matcher;
    return matcher;
  }

  // How many groups the match set, group 0 included; 0 when there is no match.
  std::size_t run(const pcre2_code* code, std::string_view text, std::size_t from) {
    const auto attempt = [&](std::uint32_t options) {
      return pcre2_match(code, bytes_of(text), text.size(), from, options, data_.get(),
                         context_.get());
    };
    int result = attempt(0);
    // The interpreter backtracks on the heap, so it manages texts that are too long for the JIT.
    if (result == PCRE2_ERROR_JIT_STACKLIMIT) result = attempt(PCRE2_NO_JIT);
    if (result == PCRE2_ERROR_NOMATCH) return 0;
    if (result < 0) throw RegexError(error_text(result));
    return result == 0 ? MAX_GROUPS : static_cast<std::size_t>(result);
  }

  std::optional<Match> find(const pcre2_code* code, std::string_view text, std::size_t from) {
    const std::size_t groups = run(code, text, from);
    if (groups == 0) return std::nullopt;
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data_.get());
    return Match(text, {offsets, offsets + 2 * groups});
  }

 private:
  Matcher() {
    if (!data_ || !context_) throw std::bad_alloc();
    pcre2_jit_stack_assign(context_.get(), nullptr, stack_.get());
  }

  Handle<pcre2_match_data, pcre2_match_data_free> data_{
      pcre2_match_data_create(MAX_GROUPS, nullptr)};
  Handle<pcre2_jit_stack, pcre2_jit_stack_free> stack_{
      pcre2_jit_stack_create(JIT_STACK_START, JIT_STACK_MAX, nullptr)};
  Handle<pcre2_match_context, pcre2_match_context_free> context_{
      pcre2_match_context_create(nullptr)};
};

}  // namespace

// The JIT honours anchors only when they are compiled in, so each way of matching has its own
// program. The anchored ones are compiled on first use.
class Regex::Programs {
 public:
  explicit Programs(std::string_view pattern) : pattern_(pattern), anywhere_(compile(pattern, 0)) {}

  const pcre2_code* anywhere() const { return anywhere_.get(); }
  const pcre2_code* at_start() { return get(at_start_, PCRE2_ANCHORED); }
  const pcre2_code* whole() { return get(whole_, PCRE2_ANCHORED | PCRE2_ENDANCHORED); }

 private:
  struct Lazy {
    std::once_flag once;
    Code code;
  };

  const pcre2_code* get(Lazy& lazy, std::uint32_t anchors) {
    std::call_once(lazy.once, [&] { lazy.code = compile(pattern_, anchors); });
    return lazy.code.get();
  }

  std::string pattern_;
  Code anywhere_;
  Lazy at_start_;
  Lazy whole_;
};

Match::Match(std::string_view text, std::vector<std::size_t> offsets)
    : text_(text), offsets_(std::move(offsets)) {}

bool Match::has(std::size_t group) const {
  return 2 * group < offsets_.size() && start(group) != PCRE2_UNSET;
}

std::string_view Match::operator[](std::size_t group) const {
  return has(group) ? text_.substr(start(group), end(group) - start(group)) : std::string_view();
}

Regex::Regex(std::string_view pattern) : programs_(std::make_shared<Programs>(pattern)) {}

bool Regex::found_in(std::string_view text) const {
  return Matcher::of_this_thread().run(programs_->anywhere(), text, 0) > 0;
}

std::optional<Match> Regex::search(std::string_view text, std::size_t from) const {
  return Matcher::of_this_thread().find(programs_->anywhere(), text, from);
}

std::optional<Match> Regex::match(std::string_view text) const {
  auto found = Matcher::of_this_thread().find(programs_->at_start(), text, 0);
  // PCRE2 anchors to the valid stretches of a text, which begin after any invalid bytes.
  return found && found->start() == 0 ? std::move(found) : std::nullopt;
}

std::optional<Match> Regex::full_match(std::string_view text) const {
  auto found = Matcher::of_this_thread().find(programs_->whole(), text, 0);
  return found && (*found)[0].size() == text.size() ? std::move(found) : std::nullopt;
}

void Regex::for_each(std::string_view text, const std::function<void(const Match&)>& visit) const {
  std::size_t from = 0;
  while (const std::optional<Match> found = search(text, from)) {
    visit(*found);
    from = found->end();
    if (found->start() == from) {
      if (from == text.size()) return;
      from += utf8::decode(text.substr(from)).size;
    }
  }
}

std::vector<std::string_view> Regex::find_all(std::string_view text) const {
  std::vector<std::string_view> all;
  for_each(text, [&](const Match& found) { all.push_back(found[0]); });
  return all;
}

std::vector<std::string_view> Regex::split(std::string_view text) const {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for_each(text, [&](const Match& found) {
    pieces.push_back(text.substr(from, found.start() - from));
    from = found.end();
  });
  pieces.push_back(text.substr(from));
  return pieces;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  return text::join(split(text), replacement);
}

std::string Regex::replace_first(std::string_view text, std::string_view replacement) const {
  std::string out(text);
  if (const auto found = search(text)) out.replace(found->start(), (*found)[0].size(), replacement);
  return out;
}

std::size_t Regex::group(const char* name) const {
  const int number = pcre2_substring_number_from_name(programs_->anywhere(), bytes_of(name));
  if (number < 0) throw RegexError(fmt::format("no group is named {}", name));
  return static_cast<std::size_t>(number);
}

std::string Regex::escape(std::string_view literal) {
  std::string out;
  for (const char c : literal) {
    if (static_cast<unsigned char>(c) < 0x80 && !text::is_ascii_alnum(c)) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace qm
