// The browser-imitating fetcher: the headers of a named browser, in that browser's order, over
// HTTP/2 where the server offers it over TLS, as the browser would. Only the headers are
// imitated, not the TLS handshake, so a site that checks that one can tell.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/http_headers.h"
#include "trawl/fetcher.h"

namespace qm::trawl::stealth {

// The headers that the preset's browser sends for a page load, in order. Throws
// std::invalid_argument for a preset other than "firefox".
http::Headers PresetHeaders(const std::string& preset);

// As the plain HTTP fetcher with the preset's headers (see nethttp.h).
std::unique_ptr<Fetcher> NewFetcher(const std::string& preset, std::vector<std::string> proxies);

}  // namespace qm::trawl::stealth
