// The plain HTTP fetcher (http and https only, redirects too; HTTP/2 where the server offers it
// over TLS).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/http_headers.h"
#include "trawl/fetcher.h"

namespace qm::trawl::nethttp {

// Sends `baseHeaders` in their order, a job's header of the same name in the place of the base
// one, and the job's other headers after them. Proxies are taken in turn, one a request. A job
// without a timeout has 30 s for each wait on the server. Compressed answers are unpacked.
std::unique_ptr<Fetcher> NewFetcher(std::vector<std::string> proxies,
                                    http::Headers baseHeaders = {});

// The headers of a request: `base` with `own` merged in as NewFetcher describes.
http::Headers MergeHeaders(const http::Headers& base, const http::Headers& own);

}  // namespace qm::trawl::nethttp
