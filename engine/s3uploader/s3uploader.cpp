/*
 * Builds the address of an S3 object, sends the content there in one signed PUT and turns a
 * refusal into an exception. Signing and retries are left to aws::Send; this code supplies the
 * escaped address and the body's digest.
 */
#include "engine/s3uploader/s3uploader.h"

#include <stdexcept>

#include <fmt/core.h>

#include "common/digest.h"
#include "common/url.h"

namespace qm::s3uploader {

void Uploader::Upload(const Context& context, const std::string& bucket, const std::string& key,
                      const std::string& body) const {
  const std::string endpoint = aws::EndpointOverride();
  // Slashes in the key stay as they are, so they separate the parts of the path.
  const std::string object = url::escape(key, "/");
  // AWS's own address has the bucket in the host name, an override has it in the path.
  const std::string address =
      endpoint.empty()
          ? fmt::format("https://{}.s3.{}.amazonaws.com/{}", bucket, credentials_.Region, object)
          : fmt::format("{}/{}/{}", endpoint, url::escape(bucket), object);
  // S3 signs the body's digest, which it takes from this header only.
  const aws::Reply reply =
      aws::Send(context, credentials_,
                {"PUT",
                 address,
                 "s3",
                 {{"x-amz-content-sha256", Digest::of(Digest::Kind::sha256, body)},
                  {"Content-Type", "text/csv"}},
                 body},
                clock_);
  // Redirects land here too, as Send does not follow them.
  if (reply.Status < 200 || reply.Status > 299) {
    throw std::runtime_error(fmt::format("S3 refused the upload of {}/{} with status {}: {}",
                                         bucket, key, reply.Status, reply.Body));
  }
}

std::shared_ptr<Uploader> New(const std::string& accessKey, const std::string& secretKey,
                              const std::string& region, Clock& clock) {
  // Callers must check for null before they upload.
  if (accessKey.empty() || secretKey.empty() || region.empty()) return nullptr;
  return std::make_shared<Uploader>(aws::Credentials{accessKey, secretKey, region}, clock);
}

}  // namespace qm::s3uploader
