// Splitting, joining and escaping URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::url {

// The five parts of a URL reference, still escaped. An absent part is empty.
struct Parts {
  std::string scheme;  // in lower case
  std::string authority;
  std::string path;
  std::string query;
  std::string fragment;
};

// Tabs and line breaks are dropped first. Gives nothing when the authority has unbalanced
// brackets, a bracketed host that is no IP literal, or characters that normalise to a delimiter.
std::optional<Parts> split(std::string_view url);

std::string join(const Parts& parts);

struct Authority {
  std::string user;      // unescaped
  std::string password;  // unescaped
  std::string host;      // in lower case; an IP literal keeps its brackets
  std::string port;
};

Authority split_authority(std::string_view authority);

// Percent-escapes all but ASCII letters, digits, "_.-~" and the characters of `keep`.
std::string escape(std::string_view text, std::string_view keep = {});

// A "%" without two hexadecimal digits stays; bytes that are not UTF-8 become U+FFFD.
std::string unescape(std::string_view text);

// As above for a name or value of a form, where "+" stands for a blank.
std::string escape_form(std::string_view text);
std::string unescape_form(std::string_view text);

struct Parameter {
  std::string name;
  std::string value;

  bool operator==(const Parameter&) const = default;
};

using Parameters = std::vector<Parameter>;

// In order, repeats and empty values included; a piece without "=" has the empty value.
Parameters parse_query(std::string_view query);
std::string write_query(const Parameters& parameters);

// The value of the first parameter called `name`.
std::optional<std::string> first_value(const Parameters& parameters, std::string_view name);

}  // namespace qm::url
