#include "app/clean_leads/website.h"

#include <algorithm>
#include <optional>

#include "app/clean_leads/tables.h"
#include "common/text.h"
#include "common/url.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

constexpr std::array<std::string_view, 9> TRACKING = {
    "utm_", "gclid", "fbclid", "msclkid", "gbraid", "wbraid", "_ga", "mc_", "y_source"};

constexpr std::size_t LONGEST_HOST =
    std::ranges::max(SOCIAL_HOSTS, {}, &std::string_view::size).size();

const text::Set& social_set() {
  static const text::Set SET = set_of(SOCIAL_HOSTS);
  return SET;
}

// The size of the host that starts `text`: up to the first "/", ":", "?", "#", white space or
// invalid byte.
std::size_t host_size(std::string_view text) {
  std::size_t size = 0;
  while (size < text.size()) {
    const char c = text[size];
    if (c == '/' || c == ':' || c == '?' || c == '#') break;
    const utf8::Decoded next = utf8::decode(text.substr(size));
    if (!next.valid || text::is_space(next.code_point)) break;
    size += next.size;
  }
  return size;
}

// The host as an optional scheme, an optional "www.", "m." or "l." and a non-empty host read it,
// trying the longer readings first; empty when there is none.
std::string_view host_of(std::string_view text) {
  std::string_view scheme;
  if (text.starts_with("https://")) {
    scheme = text.substr(0, 8);
  } else if (text.starts_with("http://")) {
    scheme = text.substr(0, 7);
  }
  for (const std::size_t skipped : {scheme.size(), std::size_t{0}}) {
    const std::string_view rest = text.substr(skipped);
    for (const std::string_view label : {"www.", "m.", "l."}) {
      if (!rest.starts_with(label)) continue;
      if (const std::size_t size = host_size(rest.substr(label.size())); size > 0) {
        return rest.substr(label.size(), size);
      }
    }
    if (const std::size_t size = host_size(rest); size > 0) return rest.substr(0, size);
    if (skipped == 0) break;
  }
  return {};
}

bool is_tracking(std::string_view name) {
  const std::string lowered = text::lower(name);
  return std::ranges::any_of(TRACKING, [&](std::string_view prefix) {
    return std::string_view(lowered).starts_with(prefix);
  });
}

// The query without tracking parameters, written as the form encoding would write it, for a query
// in which decoding and encoding change nothing; nothing for any other query.
std::optional<std::string> plain_query_without_tracking(std::string_view query) {
  const auto plain = [](char c) {
    return text::is_ascii_alnum(c) || c == '_' || c == '.' || c == '-' || c == '~' || c == '=' ||
           c == '&';
  };
  if (!std::ranges::all_of(query, plain)) return std::nullopt;
  std::string out;
  for (const std::string_view piece : text::split(query, "&")) {
    if (piece.empty()) continue;
    const text::Cut pair = text::cut(piece, "=");
    if (text::contains(pair.after, "=")) return std::nullopt;  // the writer would escape it
    if (is_tracking(pair.before)) continue;
    if (!out.empty()) out += '&';
    out.append(pair.before).append("=").append(pair.after);
  }
  return out;
}

// Whether the URL splits into its parts with their text unchanged: ASCII without tabs, line
// breaks or brackets, behind a lower-case "http://" or "https://" and a host.
bool splits_plainly(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
    return false;
  }
  return std::ranges::all_of(url,
                             [](char c) { return c > ' ' && c < 0x7F && c != '[' && c != ']'; });
}

}  // namespace

bool real_website(std::string_view website) {
  const std::string lowered = text::lower(text::trim(website));
  const std::string_view host = host_of(lowered);
  if (host.empty()) return false;
  // Only the last few labels can form a listed host; looking longer suffixes up would make a
  // host of many labels cost quadratic time.
  const text::Set& social = social_set();
  for (std::size_t dot = host.size(); dot != std::string_view::npos && dot > 0;) {
    const std::size_t start = host.rfind('.', dot - 1);
    const std::string_view suffix = host.substr(start == std::string_view::npos ? 0 : start + 1);
    if (suffix.size() > LONGEST_HOST) break;
    if (social.contains(suffix)) return false;
    dot = start;
  }
  return true;
}

std::string clean_website(std::string_view website) {
  const std::string_view trimmed = text::trim(website);
  if (!text::contains(trimmed, "?")) return std::string(trimmed);
  if (splits_plainly(trimmed)) {
    const text::Cut fragment = text::cut(trimmed, "#");
    const text::Cut query = text::cut(fragment.before, "?");
    if (auto plain = plain_query_without_tracking(query.after)) {
      std::string out(query.before);
      if (!plain->empty()) out.append("?").append(*plain);
      if (!fragment.after.empty()) out.append("#").append(fragment.after);
      return out;
    }
  }
  std::optional<url::Parts> parts = url::split(trimmed);
  if (!parts) return std::string(trimmed);
  url::Parameters kept = url::parse_query(parts->query);
  std::erase_if(kept, [](const url::Parameter& parameter) { return is_tracking(parameter.name); });
  parts->query = url::write_query(kept);
  return url::join(*parts);
}

}  // namespace qm::clean_leads
