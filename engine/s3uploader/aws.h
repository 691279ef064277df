// Requests to AWS services, signed with Signature Version 4. The services' address is
// AWS_ENDPOINT_URL when that is set (one address for every service, with path-style S3 names),
// otherwise AWS's own for the region.
//
// Requests are tried as the AWS clients' standard retry mode tries them: up to 3 attempts, the
// next after a random wait of up to 1, then 2 seconds, when no answer arrived, the answer was a
// 500, 502, 503 or 504, or the service throttled the request (429, or an error code that says
// so). Any other answer is the caller's to judge.
#pragma once

#include <string>

#include "common/clock.h"
#include "common/context.h"
#include "common/http_headers.h"

namespace qm::aws {

struct Credentials {
  std::string AccessKey;
  std::string SecretKey;
  std::string Region;
};

struct SignedRequest {
  std::string Method;
  std::string URL;      // its path and query escaped as they are to be sent
  std::string Service;  // "s3", "lambda"
  http::Headers Headers;
  std::string Body;
};

struct Reply {
  long Status = 0;
  std::string Body;
};

// Throws http::TransportError when no answer arrived after the last attempt, and the cause of
// `context` when that ends. The retries wait on `clock`.
Reply Send(const Context& context, const Credentials& credentials, const SignedRequest& request,
           Clock& clock = Clock::system());

// AWS_ENDPOINT_URL without a final "/", or empty.
std::string EndpointOverride();

}  // namespace qm::aws
