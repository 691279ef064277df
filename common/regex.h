// Backtracking patterns over UTF-8 text (PCRE2). \w, \d, \s and \b know Unicode; a code point is
// written \x{200b}. Invalid bytes in a text match nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A pattern that does not compile, or a match that was given up as too costly.
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Points into the matched text. Group 0 is the whole match; offsets count bytes.
class Match {
 public:
  Match(std::string_view text, std::vector<std::size_t> offsets);

  // Empty for a group that took no part in the match.
  std::string_view operator[](std::size_t group) const;
  bool has(std::size_t group) const;
  std::size_t start(std::size_t group = 0) const { return offsets_.at(2 * group); }
  std::size_t end(std::size_t group = 0) const { return offsets_.at(2 * group + 1); }

 private:
  std::string_view text_;
  std::vector<std::size_t> offsets_;
};

// Compile once, as a static constant; any number of threads may then use it.
class Regex {
 public:
  explicit Regex(std::string_view pattern);

  // Whether the pattern occurs anywhere. Cheaper than `search`.
  bool found_in(std::string_view text) const;

  // The leftmost match that starts at or after the byte `from`.
  std::optional<Match> search(std::string_view text, std::size_t from = 0) const;

  // A match at the start of the text.
  std::optional<Match> match(std::string_view text) const;

  // A match of the whole text.
  std::optional<Match> full_match(std::string_view text) const;

  // The matches from left to right that do not overlap.
  void for_each(std::string_view text, const std::function<void(const Match&)>& visit) const;
  std::vector<std::string_view> find_all(std::string_view text) const;

  // The pieces between the matches, empty ones too.
  std::vector<std::string_view> split(std::string_view text) const;

  // `replacement` is taken literally.
  std::string replace_all(std::string_view text, std::string_view replacement) const;
  std::string replace_first(std::string_view text, std::string_view replacement) const;

  // The number of the group written (?<name>…) or (?P<name>…).
  std::size_t group(const char* name) const;

  // A pattern that matches just `literal`.
  static std::string escape(std::string_view literal);

 private:
  class Programs;
  std::shared_ptr<Programs> programs_;
};

}  // namespace qm
