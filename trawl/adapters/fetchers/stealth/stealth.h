// The browser-imitating fetcher: HTTP/2 over TLS with the headers of a named browser, in that
// browser's order. Only the headers are imitated, not the TLS handshake.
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

// Proxies are taken in turn, one a request. A job's own headers replace the preset's of the same
// name in place, and the rest follow.
std::unique_ptr<Fetcher> NewFetcher(const std::string& preset, std::vector<std::string> proxies);

}  // namespace qm::trawl::stealth
