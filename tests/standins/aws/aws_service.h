// S3 and Lambda on loopback, for tests: object uploads and asynchronous invocations, each
// request's Signature Version 4 checked by a signer of this stand-in's own (not libcurl's), with
// one key pair. A request whose signature does not match is refused with 403.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/testing/loopback.h"

namespace qm::standin {

class AwsService {
 public:
  struct Invocation {
    std::string Function;
    std::string Qualifier;
    std::string Type;  // X-Amz-Invocation-Type
    std::string Payload;
  };

  AwsService(std::string accessKey, std::string secretKey, std::string region);

  // AWS_ENDPOINT_URL for it.
  std::string url() const { return server_.url(); }

  std::map<std::string, std::string> objects() const;  // "bucket/key" → body
  std::vector<Invocation> invocations() const;
  int refused() const;
  // The next `times` requests to `service` ("s3", "lambda") are answered with this status, as
  // AWS answers it: 429 as throttling, 5xx as a passing fault, others as a refusal.
  void failNext(const std::string& service, int status, int times = 1);
  // The requests that reached a service, failed ones included.
  int requests(const std::string& service) const;

  // The SigV4 signature of a request, as AWS computes it; exposed for the stand-in's own test.
  static std::string Signature(const std::string& secretKey, const std::string& method,
                               const std::string& target, const http::Headers& headers,
                               const std::string& signedHeaders, const std::string& payloadHash,
                               const std::string& amzDate, const std::string& scope);

 private:
  void handle(http::Exchange& exchange);
  bool verify(http::Exchange& exchange, const std::string& body, std::string& service);

  const std::string accessKey_, secretKey_, region_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> objects_;
  std::vector<Invocation> invocations_;
  int refused_ = 0;
  struct Failure {
    int status = 0;
    int times = 0;
  };
  std::map<std::string, Failure> failures_;
  std::map<std::string, int> requests_;
  test::LoopbackServer server_;  // last: it calls `handle` until it ends
};

}  // namespace qm::standin
