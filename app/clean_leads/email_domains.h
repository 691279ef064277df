// Judging e-mail addresses, their domains and the domains of websites.
#pragma once

#include <string>
#include <string_view>

namespace qm::clean_leads {

// Whether `domain` is `parent` or one of its sub-domains.
bool is_or_under(std::string_view domain, std::string_view parent);

// Whether `text` is an address: a local part of word characters and ".%+-'", an at sign, and a
// domain that does not begin with "-", of labels of word characters and "-" between single dots,
// the last of two letters or more. Word characters and letters are those of Unicode.
bool is_address(std::string_view text);

// Whether a lower-case domain belongs to a page template, a sample text, embedded code or a
// website builder rather than to anyone's mailbox.
bool junk_domain(std::string_view domain);

// Whether a lower-case domain is misspelt from a free-mail service's, or a throw-away service's.
bool unusable_mail_domain(std::string_view domain);

// Whether a lower-case domain is a free-mail service's.
bool free_mail_domain(std::string_view domain);

// The registrable domain of a website ("shop.joes.co.uk/x" gives "joes.co.uk"), in lower case;
// empty when the website has no host of two labels or more.
std::string site_domain(std::string_view website);

}  // namespace qm::clean_leads
