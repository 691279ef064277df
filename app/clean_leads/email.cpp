#include "app/clean_leads/email.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/clean_leads/email_domains.h"
#include "app/clean_leads/scan.h"
#include "app/clean_leads/tables.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

constexpr std::size_t MAX_LOCAL = 64;
constexpr std::size_t MAX_ADDRESS = 254;

constexpr std::array<std::string_view, 27> JUNK_LOCAL = {
    "abuse",    "do-not-reply", "donotreply", "email",    "example", "first.last",    "firstname",
    "jane.doe", "john.doe",     "johndoe",    "lastname", "mail",    "mailer-daemon", "name",
    "no-reply", "noreply",      "postmaster", "privacy",  "sample",  "someone",       "test",
    "user",     "username",     "webmaster",  "you",      "your",    "yourname"};

// File name endings; none holds a dot but the first.
constexpr std::array<std::string_view, 12> FILE_TLDS = {".png", ".jpg",  ".jpeg",  ".gif",
                                                        ".svg", ".webp", ".css",   ".js",
                                                        ".ico", ".woff", ".woff2", ".pdf"};

// Escapes that pages leave around addresses: the tokens that may lead a piece, and those that may
// trail it.
constexpr std::array<std::string_view, 7> LEADING_CLUTTER = {"u003c", "u003e", "%3c", "%3e",
                                                             "%20",   "&lt;",  "&gt;"};
constexpr std::array<std::string_view, 5> TRAILING_CLUTTER = {"%20", "%3c", "%3e", "u003c",
                                                              "u003e"};

bool is_separator(char32_t c) { return c == ';' || c == ',' || c == '|' || text::is_space(c); }

// Hands each piece between runs of separators to `visit`; none is empty.
template <class Visit>
void for_each_piece(std::string_view raw, Visit visit) {
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < raw.size()) {
    const utf8::Decoded next = utf8::decode(raw.substr(at));
    if (next.valid && is_separator(next.code_point)) {
      if (at > start) visit(raw.substr(start, at - start));
      start = at + next.size;
    }
    at += next.size;
  }
  if (at > start) visit(raw.substr(start, at - start));
}

std::size_t clutter_at_start(std::string_view text) {
  if (text.empty() ||
      (text.front() != '%' && text.front() != '&' && (text.front() | 0x20) != 'u')) {
    return 0;
  }
  for (const std::string_view token : LEADING_CLUTTER) {
    if (text.size() >= token.size() &&
        text::equals_ignoring_case(text.substr(0, token.size()), token)) {
      return token.size();
    }
  }
  return 0;
}

std::size_t clutter_at_end(std::string_view text) {
  // Every trailing token ends in "20", "3c" or "3e".
  if (text.size() < 3 ||
      (text.back() != '0' && (text.back() | 0x20) != 'c' && (text.back() | 0x20) != 'e')) {
    return 0;
  }
  for (const std::string_view token : TRAILING_CLUTTER) {
    if (text.size() >= token.size() &&
        text::equals_ignoring_case(text.substr(text.size() - token.size()), token)) {
      return token.size();
    }
  }
  return 0;
}

// `piece` without a leading run of escape tokens and, after it, a trailing run.
std::string_view without_clutter(std::string_view piece) {
  while (const std::size_t size = clutter_at_start(piece)) {
    piece.remove_prefix(size);
  }
  while (const std::size_t size = clutter_at_end(piece)) piece.remove_suffix(size);
  return piece;
}

bool ends_with_file_name(std::string_view text) {
  static const text::Set ENDINGS = set_of(FILE_TLDS);
  const std::size_t dot = text.rfind('.');
  return dot != std::string_view::npos && ENDINGS.contains(text.substr(dot));
}

// "@2x" and the like: digits and an "x" right after the at sign.
bool names_an_image_size(std::string_view domain) {
  std::size_t digits = 0;
  for (const char32_t c : utf8::CodePoints(domain)) {
    if (scan::is_digit(c)) {
      ++digits;
      continue;
    }
    return digits > 0 && c == 'x';
  }
  return false;
}

// The piece as an address in lower case, or nothing when it is no usable one.
std::optional<std::string> candidate_of(std::string_view piece) {
  const bool ascii = utf8::is_ascii(piece);
  // Normalising ASCII changes nothing, and so cannot make an at sign.
  if (ascii && !text::contains(piece, "@")) return std::nullopt;
  const std::string normal = ascii ? std::string() : text::nfkc(piece);
  std::string_view rest = text::strip(text::trim(ascii ? piece : normal), "<>()[]'\".:");
  rest = without_clutter(rest);
  if (rest.size() >= 7 && text::equals_ignoring_case(rest.substr(0, 7), "mailto:")) {
    rest.remove_prefix(7);
  }
  rest = text::cut(rest, "?").before;
  // Too long to be an address, and too long to be worth a pattern.
  if (rest.size() > MAX_ADDRESS && utf8::length(rest) > MAX_ADDRESS) return std::nullopt;
  if (!text::contains(rest, "@") || !is_address(rest)) return std::nullopt;

  std::string address = text::lower(rest);
  const std::size_t at = address.rfind('@');
  const std::string_view local = std::string_view(address).substr(0, at);
  const std::string_view domain = std::string_view(address).substr(at + 1);
  if (ends_with_file_name(domain) || ends_with_file_name(local) || names_an_image_size(domain)) {
    return std::nullopt;
  }
  if (local.starts_with('.') || local.ends_with('.') || text::contains(local, "..") ||
      (local.size() > MAX_LOCAL && utf8::length(local) > MAX_LOCAL)) {
    return std::nullopt;
  }
  if (unusable_mail_domain(domain)) return std::nullopt;
  static const text::Set JUNK_LOCAL_SET = set_of(JUNK_LOCAL);
  if (JUNK_LOCAL_SET.contains(local) || junk_domain(domain)) {
    return std::nullopt;
  }
  return address;
}

int rank(std::string_view address, std::string_view site) {
  const std::string_view domain = address.substr(address.rfind('@') + 1);
  if (!site.empty() && (domain == site || (domain.ends_with(site) && domain.size() > site.size() &&
                                           domain[domain.size() - site.size() - 1] == '.'))) {
    return 0;
  }
  return free_mail_domain(domain) ? 2 : 1;
}

}  // namespace

std::string first_email(std::string_view raw, std::string_view website) {
  std::string best;
  int best_rank = 3;
  std::optional<std::string> site;  // worked out at the first candidate
  // The first address at the site's domain cannot be beaten, so the pieces after it do not count.
  for_each_piece(raw, [&](std::string_view piece) {
    if (best_rank == 0) return;
    std::optional<std::string> address = candidate_of(piece);
    if (!address) return;
    if (!site) site = site_domain(website);
    if (const int next = rank(*address, *site); next < best_rank) {
      best = std::move(*address);
      best_rank = next;
    }
  });
  return best;
}

}  // namespace qm::clean_leads
