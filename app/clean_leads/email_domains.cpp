/*
 * Judges domains against fixed tables, checks the form of an address with a hand-written scanner,
 * and cuts a website down to its registrable domain. The tables are lower case and compared byte
 * for byte; only site_domain lowers its own input, so the other domain checks count on the caller
 * for that. They differ in how an entry matches: as a whole domain, a parent domain, a single
 * label, a prefix or a piece of text. The sets are built on first use and then only read.
 */
#include "app/clean_leads/email_domains.h"

#include <algorithm>
#include <array>

#include "app/clean_leads/tables.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

constexpr std::array<std::string_view, 7> JUNK_DOMAINS = {
    "example.com", "domain.com", "test.com", "sample.com", "schema.org", "w3.org", "wix.com"};

// Matched anywhere in the domain, so "yourdomain.net" and "shop-yoursite.org" are both junk.
constexpr std::array<std::string_view, 3> JUNK_SUBSTR = {"yourdomain", "yoursite", "yourcompany"};

constexpr std::array<std::string_view, 14> JUNK_LABELS = {
    "domain", "example",     "facebook", "godaddy", "google",      "gstatic",  "localhost",
    "mysite", "placeholder", "sample",   "sentry",  "squarespace", "wixpress", "wordpress"};

constexpr std::array<std::string_view, 18> TYPO_DOMAINS = {
    "gmial.com",  "gmal.com",    "gmaill.com",  "gamil.com",  "gnail.com",   "gmail.con",
    "gmail.cm",   "gmail.co",    "yaho.com",    "yahooo.com", "yahoo.con",   "yahoo.cm",
    "hotmal.com", "hotmial.com", "hotmail.con", "outlok.com", "outlook.con", "icloud.con"};

constexpr std::array<std::string_view, 12> DISPOSABLE = {
    "mailinator.com",  "guerrillamail.com", "10minutemail.com",  "temp-mail.org",
    "yopmail.com",     "trashmail.com",     "sharklasers.com",   "getnada.com",
    "dispostable.com", "maildrop.cc",       "throwawaymail.com", "fakeinbox.com"};

// Prefixes, not whole names. The closing dot lets "yahoo." take "yahoo.com" and "yahoo.co.uk" but
// not "yahoofans.com"; "proton" has no dot so that it takes "protonmail.ch" as well as
// "proton.me".
constexpr std::array<std::string_view, 11> FREEMAIL = {"gmail.", "yahoo.",  "hotmail.", "outlook.",
                                                       "aol.",   "icloud.", "live.",    "msn.",
                                                       "proton", "gmx.com", "ymail.com"};

constexpr std::array<std::string_view, 7> SLD_COUNTRY = {"au", "br", "in", "jp", "nz", "uk", "za"};

constexpr std::array<std::string_view, 8> SECOND_LEVEL = {"co",  "com", "org", "net",
                                                          "gov", "edu", "ac",  "ltd"};

// Only "me.uk" adds to what SLD_COUNTRY and SECOND_LEVEL cover together, because "me" is no entry
// of SECOND_LEVEL.
constexpr std::array<std::string_view, 10> TWO_LEVEL_SUFFIXES = {
    "co.uk", "org.uk", "me.uk", "ltd.uk", "com.au", "net.au", "org.au", "co.nz", "com.br", "co.za"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view entry) {
  return std::ranges::find(table, entry) != table.end();
}

bool is_junk_label(std::string_view label) {
  static const text::Set LABELS = set_of(JUNK_LABELS);
  return LABELS.contains(label);
}

bool is_or_under(std::string_view domain, std::string_view parent) {
  if (domain == parent) return true;
  // The size test keeps the index below from wrapping, and the dot test keeps "notjoes.com" from
  // counting as a sub-domain of "joes.com".
  return domain.size() > parent.size() && domain.ends_with(parent) &&
         domain[domain.size() - parent.size() - 1] == '.';
}

// The host at the start of a lowered website: after an optional http or https scheme and an
// optional "www.", up to the first "/", ":", "?" or "#"; the longer readings are tried first.
std::string_view website_host(std::string_view text) {
  const auto host_size = [](std::string_view rest) {
    return std::min(rest.find_first_of("/:?#"), rest.size());
  };
  std::size_t scheme = 0;
  if (text.starts_with("https://")) {
    scheme = 8;
  } else if (text.starts_with("http://")) {
    scheme = 7;
  }
  for (const std::size_t skipped : {scheme, std::size_t{0}}) {
    const std::string_view rest = text.substr(skipped);
    if (rest.starts_with("www.")) {
      if (const std::size_t size = host_size(rest.substr(4)); size > 0) {
        return rest.substr(4, size);
      }
    }
    if (const std::size_t size = host_size(rest); size > 0) return rest.substr(0, size);
    // Without a scheme both entries of the list are zero, and a second pass would only repeat the
    // first.
    if (skipped == 0) break;
  }
  return {};
}

}  // namespace

bool is_address(std::string_view text) {
  if (!utf8::is_ascii(text)) {
    // In this pattern \w and the last label take letters of any script, which the byte tests below
    // cannot do. Both ways must accept the same ASCII texts, so a change to one needs the same
    // change in the other.
    static const Regex ADDRESS(R"(^[\w.%+\-']+@(?!-)[\w\-]+(?:\.[\w\-]+)*\.[^\W\d_]{2,}$)");
    return ADDRESS.full_match(text).has_value();
  }
  const auto is_word = [](char c) { return text::is_ascii_alnum(c) || c == '_'; };
  // A second at sign needs no test of its own, since neither side's character checks let one
  // through.
  const text::Cut at = text::cut(text, "@");
  if (!at.found || at.before.empty() || at.after.starts_with('-')) return false;
  if (!std::ranges::all_of(at.before, [&](char c) {
        return is_word(c) || c == '.' || c == '%' || c == '+' || c == '-' || c == '\'';
      })) {
    return false;
  }
  const std::size_t last_dot = at.after.rfind('.');
  if (last_dot == std::string_view::npos) return false;
  const std::string_view last = at.after.substr(last_dot + 1);
  // "joes.c0m" fails here because of its zero.
  if (last.size() < 2 || !std::ranges::all_of(last, text::is_ascii_letter)) return false;
  const auto is_label_character = [&](char c) { return is_word(c) || c == '-'; };
  for (const char c : at.after.substr(0, last_dot)) {
    if (c != '.' && !is_label_character(c)) return false;
  }
  // No label may be empty: no dot at the start, none doubled, none before the last label.
  const std::string_view labels = at.after.substr(0, last_dot + 1);
  // The piece keeps its final dot, so "joes..com" is tested as "joes.." and "@.com" as a lone ".".
  return !labels.starts_with('.') && !text::contains(labels, "..");
}

bool junk_domain(std::string_view domain) {
  if (std::ranges::any_of(JUNK_DOMAINS, [&](auto junk) { return is_or_under(domain, junk); })) {
    return true;
  }
  if (std::ranges::any_of(JUNK_SUBSTR, [&](auto junk) { return text::contains(domain, junk); })) {
    return true;
  }
  // Every label but the last ends at a dot.
  std::size_t from = 0;
  // "mail.example.net" is tested as "mail" and then "example"; "net" is never looked up, nor is a
  // domain without a dot.
  for (std::size_t dot = domain.find('.'); dot != std::string_view::npos;
       dot = domain.find('.', from)) {
    if (is_junk_label(domain.substr(from, dot - from))) return true;
    from = dot + 1;
  }
  return false;
}

bool unusable_mail_domain(std::string_view domain) {
  static const text::Set TYPOS = set_of(TYPO_DOMAINS);
  static const text::Set THROW_AWAY = set_of(DISPOSABLE);
  return TYPOS.contains(domain) || THROW_AWAY.contains(domain);
}

bool free_mail_domain(std::string_view domain) {
  return std::ranges::any_of(FREEMAIL, [&](auto prefix) { return domain.starts_with(prefix); });
}

std::string site_domain(std::string_view website) {
  const std::string lowered = text::lower(text::trim(website));
  // The host is a view into `lowered`, so results are copied into a new string before they leave.
  const std::string_view host = website_host(lowered);
  if (host.empty()) return {};
  // The last labels, and where the last `n` of them begin.
  std::array<std::string_view, 3> labels;
  // For "shop.joes.co.uk" the labels are read from the right as "uk", "co", "joes", and the starts
  // for one, two and three labels are 13, 10 and 5.
  std::array<std::size_t, 4> starts{};
  std::size_t count = 0;
  for (std::size_t end = host.size(); count < labels.size();) {
    // A host such as ".com" brings `end` to zero; `end - 1` would then wrap round and the search
    // would find the last dot again.
    const std::size_t dot = end == 0 ? std::string_view::npos : host.rfind('.', end - 1);
    const std::size_t start = dot == std::string_view::npos ? 0 : dot + 1;
    labels[count] = host.substr(start, end - start);
    starts[++count] = start;
    if (dot == std::string_view::npos) break;
    end = dot;
  }
  if (count == 3) {
    // "uk" with "co" makes the suffix two labels long, so the third is kept too and the example
    // gives "joes.co.uk". "shop.joes.uk" fails both tests and gives "joes.uk".
    const bool deeper = listed(SLD_COUNTRY, labels[0]) && listed(SECOND_LEVEL, labels[1]);
    if (deeper || listed(TWO_LEVEL_SUFFIXES, host.substr(starts[2]))) {
      return std::string(host.substr(starts[3]));
    }
  }
  return count >= 2 ? std::string(host.substr(starts[2])) : std::string();
}

}  // namespace qm::clean_leads
