/*
 * Takes URLs apart and puts them together. split cuts a reference into its five parts and rejects
 * a bad authority, join writes them back, and split_authority breaks the authority down further.
 * An escaped delimiter is data, so parse_query and split_authority first cut at the delimiters and
 * then unescape the pieces. The form variants wrap escape and unescape to treat "+" as a blank.
 */
#include "common/url.h"

#include <algorithm>
#include <charconv>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::url {
namespace {

constexpr auto NOT_FOUND = std::string_view::npos;

bool is_scheme(std::string_view name) {
  return !name.empty() && text::is_ascii_letter(name.front()) &&
         std::ranges::all_of(name, [](char c) {
           return text::is_ascii_alnum(c) || c == '+' || c == '-' || c == '.';
         });
}

bool is_ip_literal(std::string_view host) {
  static const Regex IP_FUTURE(R"(v[a-fA-F0-9]+\..+)");
  if (host.starts_with('v')) return IP_FUTURE.full_match(host).has_value();
  // inet_pton takes no zone, so "fe80::1%en0" is tested as "fe80::1".
  const std::string address(text::cut(host, "%").before);
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// "℀" becomes "a/c" in a browser, which would end the host early.
bool hides_delimiter(std::string_view authority) {
  if (utf8::is_ascii(authority)) return false;
  std::string rest(authority);
  // "@" and ":" may stand in an authority as they are; after their removal, one that shows up in
  // the normalised text came from another character.
  std::erase_if(rest, [](char c) { return c == '@' || c == ':'; });
  return text::nfkc(rest).find_first_of("/?#@:") != NOT_FOUND;
}

bool is_valid_authority(std::string_view authority) {
  const text::Cut opening = text::cut(authority, "[");
  if (opening.found != text::contains(authority, "]")) return false;
  if (opening.found && !is_ip_literal(text::cut(opening.after, "]").before)) return false;
  return !hides_delimiter(authority);
}

std::optional<char> escaped_byte(std::string_view text) {
  if (text.size() < 3 || text.front() != '%') return std::nullopt;
  unsigned char byte = 0;
  const char* end = text.data() + 3;
  if (std::from_chars(text.data() + 1, end, byte, 16).ptr != end) return std::nullopt;
  return static_cast<char>(byte);
}

}  // namespace

std::optional<Parts> split(std::string_view url) {
  std::string unbroken(url);
  std::erase_if(unbroken, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  std::string_view rest = unbroken;

  Parts parts;
  // A colon counts only after a valid scheme name; in "a/b:c" the slash rules that out and the
  // colon stays in the path.
  if (const text::Cut colon = text::cut(rest, ":"); colon.found && is_scheme(colon.before)) {
    parts.scheme = text::lower(colon.before);
    rest = colon.after;
  }
  if (rest.starts_with("//")) {
    // Without a delimiter the search gives npos, which min turns into the end of the text. For
    // "//h/a" `end` is 3 and the authority is "h".
    const std::size_t end = std::min(rest.find_first_of("/?#", 2), rest.size());
    parts.authority = rest.substr(2, end - 2);
    rest.remove_prefix(end);
    if (!is_valid_authority(parts.authority)) return std::nullopt;
  }
  // The fragment goes first, since a "?" after "#" belongs to it: "a?b=1#c?d" has the query "b=1"
  // and the fragment "c?d".
  const text::Cut fragment = text::cut(rest, "#");
  const text::Cut query = text::cut(fragment.before, "?");
  parts.path = query.before;
  parts.query = query.after;
  parts.fragment = fragment.after;
  return parts;
}

std::string join(const Parts& parts) {
  std::string out;
  if (!parts.scheme.empty()) out.append(parts.scheme).append(":");
  // A path that starts with "//" would be read back as an authority, so an empty one is written
  // before it.
  if (!parts.authority.empty() || parts.path.starts_with("//")) {
    out.append("//").append(parts.authority);
  }
  out += parts.path;
  if (!parts.query.empty()) out.append("?").append(parts.query);
  if (!parts.fragment.empty()) out.append("#").append(parts.fragment);
  return out;
}

Authority split_authority(std::string_view authority) {
  Authority out;
  // The last "@" ends the login, so a password may hold others; the first ":" in the login ends
  // the user.
  if (const std::size_t at = authority.rfind('@'); at != NOT_FOUND) {
    const text::Cut login = text::cut(authority.substr(0, at), ":");
    out.user = unescape(login.before);
    out.password = unescape(login.after);
    authority.remove_prefix(at + 1);
  }
  const std::size_t colon = authority.rfind(':');
  // A colon with a "]" after it is part of an IP literal: "[::1]" has no port.
  if (colon != NOT_FOUND && authority.find(']', colon) == NOT_FOUND) {
    out.port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  out.host = text::lower(authority);
  return out;
}

std::string escape(std::string_view text, std::string_view keep) {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  constexpr std::string_view UNRESERVED = "_.-~";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (text::is_ascii_alnum(c) || UNRESERVED.find(c) != NOT_FOUND || keep.find(c) != NOT_FOUND) {
      out += c;
    } else {
      // char may be signed, and a negative value would index outside HEX. Byte C3 is 12 and 3,
      // hence "%C3".
      const auto byte = static_cast<unsigned char>(c);
      out += {'%', HEX[byte / 16], HEX[byte % 16]};
    }
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    const std::optional<char> byte = escaped_byte(text);
    bytes += byte.value_or(text.front());
    text.remove_prefix(byte ? 3 : 1);
  }
  if (utf8::is_valid(bytes)) return bytes;
  return utf8::replace_invalid(bytes);
}

std::string escape_form(std::string_view text) {
  // Blanks pass through and become "+" afterwards; a "+" in the text is "%2B" by then, so the two
  // stay apart.
  std::string out = escape(text, " ");
  std::ranges::replace(out, ' ', '+');
  return out;
}

std::string unescape_form(std::string_view text) {
  std::string blanks(text);
  // Before unescaping, so that "%2B" still ends as a plus: "1+%2B2" becomes "1 %2B2" and then "1
  // +2".
  std::ranges::replace(blanks, '+', ' ');
  return unescape(blanks);
}

Parameters parse_query(std::string_view query) {
  Parameters parameters;
  for (const std::string_view piece : text::split(query, "&")) {
    if (piece.empty()) continue;
    const text::Cut pair = text::cut(piece, "=");
    parameters.push_back({unescape_form(pair.before), unescape_form(pair.after)});
  }
  return parameters;
}

std::string write_query(const Parameters& parameters) {
  std::string out;
  for (const auto& [name, value] : parameters) {
    if (!out.empty()) out += '&';
    out.append(escape_form(name)).append("=").append(escape_form(value));
  }
  return out;
}

std::optional<std::string> first_value(const Parameters& parameters, std::string_view name) {
  const auto found = std::ranges::find(parameters, name, &Parameter::name);
  if (found == parameters.end()) return std::nullopt;
  return found->value;
}

}  // namespace qm::url
