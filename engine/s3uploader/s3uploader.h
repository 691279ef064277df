// Uploads objects to S3, each in one signed PUT.
#pragma once

#include <memory>
#include <string>

#include "engine/s3uploader/aws.h"

namespace qm::s3uploader {

class Uploader {
 public:
  explicit Uploader(aws::Credentials credentials, Clock& clock = Clock::system())
      : credentials_(std::move(credentials)), clock_(clock) {}

  // Puts `body` as object `key` of `bucket`, tried again as aws::Send does. Throws
  // std::runtime_error with S3's answer when it is refused, and the cause of `context` when that
  // ends first.
  void Upload(const Context& context, const std::string& bucket, const std::string& key,
              const std::string& body) const;

 private:
  aws::Credentials credentials_;
  Clock& clock_;
};

// Nothing when the credentials are incomplete.
std::shared_ptr<Uploader> New(const std::string& accessKey, const std::string& secretKey,
                              const std::string& region, Clock& clock = Clock::system());

}  // namespace qm::s3uploader
