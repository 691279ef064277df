// Requests to AWS services, signed with Signature Version 4 by libcurl. The services' address is
// AWS_ENDPOINT_URL when that is set (one address for every service, with path-style S3 names),
// otherwise AWS's own for the region.
#pragma once

#include <string>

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
  std::string URL;
  std::string Service;  // "s3", "lambda"
  http::Headers Headers;
  std::string Body;
};

struct Reply {
  long Status = 0;
  std::string Body;
};

// Throws std::runtime_error when no answer arrives, and the cause of `context` when that ends.
Reply Send(const Context& context, const Credentials& credentials, const SignedRequest& request);

// AWS_ENDPOINT_URL without a final "/", or empty.
std::string EndpointOverride();

}  // namespace qm::aws
