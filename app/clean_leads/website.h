// Whether a lead's website is the business's own, and the cleaning of the website that is stored.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qm::clean_leads {

// Hosts of social networks, messaging and link pages, directories, review and map services, in
// lower case without scheme or "www.". Their pages, and those of any sub-domain, are no company
// website.
inline constexpr std::array<std::string_view, 24> SOCIAL_HOSTS = {
    "facebook.com",    "fb.com",        "fb.me",           "instagram.com",   "yelp.com",
    "twitter.com",     "x.com",         "linkedin.com",    "tiktok.com",      "youtube.com",
    "linktr.ee",       "nextdoor.com",  "yellowpages.com", "bbb.org",         "angi.com",
    "homeadvisor.com", "thumbtack.com", "mapquest.com",    "pinterest.com",   "wa.me",
    "whatsapp.com",    "g.page",        "goo.gl",          "maps.google.com",
};

// True when `website` (no value = the empty text) names a host, after trimming, lower-casing and
// dropping an http or https scheme and one "www.", "m." or "l." label, and neither that host nor
// any of its parent domains is in SOCIAL_HOSTS. False for a text without a host. Never fails;
// safe on any thread.
bool real_website(std::string_view website);

// The trimmed website; when it holds a "?", its query is rewritten without tracking parameters
// (utm_, gclid, fbclid, ...). A text that does not split as a URL comes back trimmed.
std::string clean_website(std::string_view website);

}  // namespace qm::clean_leads
