// The plain HTTP fetcher (http and https only).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "trawl/fetcher.h"

namespace qm::trawl::nethttp {

// Proxies are taken in turn, one a request. A job without a timeout has 30 s.
std::unique_ptr<Fetcher> NewFetcher(std::vector<std::string> proxies);

}  // namespace qm::trawl::nethttp
