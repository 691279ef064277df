#include "engine/s3uploader/aws.h"

#include <memory>
#include <stdexcept>

#include <curl/curl.h>
#include <fmt/core.h>

#include "common/env.h"

namespace qm::aws {
namespace {

struct Transfer {
  const Context* context;
  std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->context->done() ? 1 : 0;
}

}  // namespace

std::string EndpointOverride() {
  std::string endpoint = env::get_or("AWS_ENDPOINT_URL");
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint;
}

Reply Send(const Context& context, const Credentials& credentials, const SignedRequest& request) {
  context.throw_if_done();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  if (!curl) throw std::runtime_error("cannot start an AWS request");
  curl_slist* headers = nullptr;
  for (const http::Header& header : request.Headers) {
    headers = curl_slist_append(headers, http::header_line(header).c_str());
  }
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                               curl_slist_free_all);
  Transfer transfer{&context, {}};
  const std::string sigv4 = fmt::format("aws:amz:{}:{}", credentials.Region, request.Service);
  const std::string userpwd = credentials.AccessKey + ":" + credentials.SecretKey;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.URL.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, sigv4.c_str());
  curl_easy_setopt(handle, CURLOPT_USERPWD, userpwd.c_str());
  if (request.Method != "GET") {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.Body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.Body.size()));
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 300L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(handle);
  if (result == CURLE_ABORTED_BY_CALLBACK) context.throw_if_done();
  if (result != CURLE_OK) {
    throw std::runtime_error(
        fmt::format("{} {}: {}", request.Method, request.Service, curl_easy_strerror(result)));
  }
  Reply reply;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.Status);
  reply.Body = std::move(transfer.body);
  return reply;
}

}  // namespace qm::aws
