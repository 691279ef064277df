#include "trawl/adapters/fetchers/stealth/stealth.h"

#include <stdexcept>

#include "trawl/adapters/fetchers/nethttp/nethttp.h"

namespace qm::trawl::stealth {

http::Headers PresetHeaders(const std::string& preset) {
  if (preset != "firefox") {
    throw std::invalid_argument("unknown browser preset \"" + preset + "\"");
  }
  // Firefox's desktop release on Windows, for a top-level page load.
  return {
      {"User-Agent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:135.0) Gecko/20100101 Firefox/135.0"},
      {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
      {"Accept-Language", "en-US,en;q=0.5"},
      {"Accept-Encoding", "gzip, deflate, br, zstd"},
      {"Connection", "keep-alive"},  // over HTTP/2, libcurl leaves it out as Firefox does
      {"Upgrade-Insecure-Requests", "1"},
      {"Sec-Fetch-Dest", "document"},
      {"Sec-Fetch-Mode", "navigate"},
      {"Sec-Fetch-Site", "none"},
      {"Sec-Fetch-User", "?1"},
      {"Priority", "u=0, i"},
      {"TE", "trailers"},
  };
}

std::unique_ptr<Fetcher> NewFetcher(const std::string& preset, std::vector<std::string> proxies) {
  return nethttp::NewFetcher(std::move(proxies), PresetHeaders(preset));
}

}  // namespace qm::trawl::stealth
