#include "app/clean_leads/email_domains.h"

#include <algorithm>
#include <array>

#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

constexpr std::array<std::string_view, 7> JUNK_DOMAINS = {
    "example.com", "domain.com", "test.com", "sample.com", "schema.org", "w3.org", "wix.com"};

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

constexpr std::array<std::string_view, 11> FREEMAIL = {"gmail.", "yahoo.",  "hotmail.", "outlook.",
                                                       "aol.",   "icloud.", "live.",    "msn.",
                                                       "proton", "gmx.com", "ymail.com"};

constexpr std::array<std::string_view, 7> SLD_COUNTRY = {"au", "br", "in", "jp", "nz", "uk", "za"};

constexpr std::array<std::string_view, 8> SECOND_LEVEL = {"co",  "com", "org", "net",
                                                          "gov", "edu", "ac",  "ltd"};

constexpr std::array<std::string_view, 10> TWO_LEVEL_SUFFIXES = {
    "co.uk", "org.uk", "me.uk", "ltd.uk", "com.au", "net.au", "org.au", "co.nz", "com.br", "co.za"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view entry) {
  return std::ranges::find(table, entry) != table.end();
}

bool is_or_under(std::string_view domain, std::string_view parent) {
  if (domain == parent) return true;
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
    if (skipped == 0) break;
  }
  return {};
}

}  // namespace

bool is_address(std::string_view text) {
  if (!utf8::is_ascii(text)) {
    static const Regex ADDRESS(R"(^[\w.%+\-']+@(?!-)[\w\-]+(?:\.[\w\-]+)*\.[^\W\d_]{2,}$)");
    return ADDRESS.full_match(text).has_value();
  }
  const auto is_word = [](char c) { return text::is_ascii_alnum(c) || c == '_'; };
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
  if (last.size() < 2 || !std::ranges::all_of(last, text::is_ascii_letter)) return false;
  for (const std::string_view label : text::split(at.after.substr(0, last_dot), ".")) {
    if (label.empty() ||
        !std::ranges::all_of(label, [&](char c) { return is_word(c) || c == '-'; })) {
      return false;
    }
  }
  return true;
}

bool junk_domain(std::string_view domain) {
  if (std::ranges::any_of(JUNK_DOMAINS, [&](auto junk) { return is_or_under(domain, junk); })) {
    return true;
  }
  if (std::ranges::any_of(JUNK_SUBSTR, [&](auto junk) { return text::contains(domain, junk); })) {
    return true;
  }
  const std::vector<std::string_view> labels = text::split(domain, ".");
  return std::any_of(labels.begin(), labels.end() - 1,
                     [](std::string_view label) { return listed(JUNK_LABELS, label); });
}

bool unusable_mail_domain(std::string_view domain) {
  return listed(TYPO_DOMAINS, domain) || listed(DISPOSABLE, domain);
}

bool free_mail_domain(std::string_view domain) {
  return std::ranges::any_of(FREEMAIL, [&](auto prefix) { return domain.starts_with(prefix); });
}

std::string site_domain(std::string_view website) {
  const std::string lowered = text::lower(text::trim(website));
  const std::string_view host = website_host(lowered);
  const std::vector<std::string_view> labels = text::split(host, ".");
  const std::size_t count = host.empty() ? 0 : labels.size();
  const auto last = [&](std::size_t n) {
    const std::vector<std::string_view> tail(labels.end() - static_cast<std::ptrdiff_t>(n),
                                             labels.end());
    return text::join(tail, ".");
  };
  if (count >= 3) {
    const bool deeper =
        listed(SLD_COUNTRY, labels[count - 1]) && listed(SECOND_LEVEL, labels[count - 2]);
    if (deeper || listed(TWO_LEVEL_SUFFIXES, last(2))) return last(3);
  }
  return count >= 2 ? last(2) : std::string();
}

}  // namespace qm::clean_leads
