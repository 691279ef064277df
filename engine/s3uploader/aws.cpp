/*
 * Signs HTTP requests for AWS and sends them, with a limited number of retries. Send drives it
 * all: for each attempt it has the request signed with the current time, posts it, and either
 * returns the answer or waits a random while and tries again. Signing reduces path, query, headers
 * and body to one canonical text, whose digest is signed with a key derived from the secret. The
 * canonical text has to match what is really sent, byte for byte, or the service refuses the
 * request. Calls share nothing but a random generator per thread.
 */
#include "engine/s3uploader/aws.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "common/digest.h"
#include "common/encoding.h"
#include "common/env.h"
#include "common/http_client.h"
#include "common/text.h"
#include "common/url.h"

namespace qm::aws {
namespace {

// Counts the first attempt too, so there are at most two waits.
constexpr int MAX_ATTEMPTS = 3;
// Not reached with three attempts, whose waits stay within 1 and 2 seconds; it would first bite at
// attempt 5, where 2^5 is 32 seconds.
constexpr Duration MAX_BACKOFF = 20s;

// Returns the 32 raw bytes, not hex, because they serve as the key of the next step. They may
// include zero bytes, so the string is built with its size.
std::string hmac(std::string_view key, std::string_view message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &size);
  return std::string(reinterpret_cast<const char*>(out), size);
}

// Every service but S3 signs each segment of the path escaped once more than it is sent, so that
// a name with a ":" (an ARN) is "%253A" in the signature. libcurl's signer does not, which is why
// the requests are signed here.
std::string canonicalPath(std::string_view path, bool s3) {
  if (path.empty()) return "/";
  if (s3) return std::string(path);
  std::string canonical;
  // A flag, because `canonical` can still be empty after an empty first segment and so cannot tell
  // whether a "/" is due.
  bool first = true;
  for (std::string_view segment : text::split(path, "/")) {
    if (!std::exchange(first, false)) canonical += '/';
    canonical += url::escape(segment);
  }
  return canonical;
}

std::string canonicalQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> parameters;
  for (const url::Parameter& parameter : url::parse_query(query)) {
    // Unescaped first, so that differently escaped spellings of a parameter come out alike.
    // Sorting follows the escaping, as the signature's rules order the encoded names, and equal
    // names go by value: "b=2&a=1" becomes "a=1&b=2".
    parameters.emplace_back(url::escape(url::unescape(parameter.name)),
                            url::escape(url::unescape(parameter.value)));
  }
  std::sort(parameters.begin(), parameters.end());
  std::string text;
  for (const auto& [name, value] : parameters) {
    if (!text.empty()) text += '&';
    text += name + "=" + value;
  }
  return text;
}

// A header's value as signed: trimmed, runs of blanks as one.
std::string canonicalValue(std::string_view value) {
  std::string folded;
  for (char c : text::trim(value)) {
    if (c == ' ' && !folded.empty() && folded.back() == ' ') continue;
    folded += c;
  }
  return folded;
}

// The request's headers with Host, X-Amz-Date, X-Amz-Content-Sha256 and Authorization added.
http::Headers sign(const Credentials& credentials, const SignedRequest& request, WallTime now) {
  const std::optional<url::Parts> parts = url::split(request.URL);
  // Send does not catch this, so a bad address fails at once without a retry.
  if (!parts || parts->authority.empty()) {
    throw std::invalid_argument("not an address to sign: " + request.URL);
  }
  // The one timestamp feeds the header, the scope and the text to sign; read separately, they
  // could fall on two sides of midnight and disagree. Its first eight characters are the day.
  const std::string date = format_utc(now, "%Y%m%dT%H%M%SZ");
  const std::string scope =
      fmt::format("{}/{}/{}/aws4_request", date.substr(0, 8), credentials.Region, request.Service);
  http::Headers headers = request.Headers;
  headers.push_back({"Host", parts->authority});
  headers.push_back({"X-Amz-Date", date});
  const std::string payloadHash = Digest::of(Digest::Kind::sha256, request.Body);
  // A digest that the caller supplied is kept and used in the canonical text as well; a second
  // header of that name would change the list of signed headers.
  if (!http::find_header(headers, "x-amz-content-sha256")) {
    headers.push_back({"X-Amz-Content-Sha256", payloadHash});
  }

  // All headers present at this point are signed, in lower case and sorted by name. Whoever adds a
  // header must do it before this, or it goes out unsigned; Authorization itself comes after.
  std::vector<std::pair<std::string, std::string>> signedHeaders;
  for (const http::Header& header : headers) {
    signedHeaders.emplace_back(text::lower(header.name), canonicalValue(header.value));
  }
  std::sort(signedHeaders.begin(), signedHeaders.end());
  std::string canonicalHeaders;
  std::string names;
  for (const auto& [name, value] : signedHeaders) {
    // Each header ends its own line, so the newline that follows in the format below makes the
    // empty line required before the names.
    canonicalHeaders += name + ":" + value + "\n";
    if (!names.empty()) names += ';';
    names += name;
  }
  const std::string canonical = fmt::format(
      "{}\n{}\n{}\n{}\n{}\n{}", request.Method, canonicalPath(parts->path, request.Service == "s3"),
      canonicalQuery(parts->query), canonicalHeaders, names,
      std::string(http::find_header(headers, "x-amz-content-sha256").value_or(payloadHash)));
  const std::string toSign = fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", date, scope,
                                         Digest::of(Digest::Kind::sha256, canonical));
  // Each round's result is the key of the next, in the order of the scope: day, region, service,
  // fixed ending. The final key is therefore good for that one day, region and service.
  std::string key = "AWS4" + credentials.SecretKey;
  for (const std::string_view piece :
       {std::string_view(date).substr(0, 8), std::string_view(credentials.Region),
        std::string_view(request.Service), std::string_view("aws4_request")}) {
    key = hmac(key, piece);
  }
  headers.push_back(
      {"Authorization",
       fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                   credentials.AccessKey, scope, names, encoding::to_hex(hmac(key, toSign)))});
  return headers;
}

// The error codes with which AWS services say "too many requests", whatever the status.
bool isThrottling(const http::Response& response) {
  if (response.status == 429) return true;
  static constexpr std::string_view CODES[] = {"Throttling",
                                               "ThrottlingException",
                                               "ThrottledException",
                                               "RequestThrottledException",
                                               "TooManyRequestsException",
                                               "ProvisionedThroughputExceededException",
                                               "TransactionInProgressException",
                                               "RequestLimitExceeded",
                                               "BandwidthLimitExceeded",
                                               "LimitExceededException",
                                               "RequestThrottled",
                                               "SlowDown",
                                               "PriorRequestNotComplete",
                                               "EC2ThrottledException"};
  std::string code(http::find_header(response.headers, "X-Amzn-ErrorType").value_or(""));
  // The header may carry more after a colon; the code is what stands before it.
  code = std::string(text::cut(code, ":").before);
  // The quotes or tags around the name make it match whole: "Throttling" is not found inside
  // "ThrottlingException". The form with "#" catches a name that has a namespace before it.
  for (const std::string_view known : CODES) {
    if (code == known) return true;
    // JSON services name it in "__type" or "code", S3 in <Code>.
    if (response.body.find(fmt::format("\"{}\"", known)) != std::string::npos ||
        response.body.find(fmt::format("#{}\"", known)) != std::string::npos ||
        response.body.find(fmt::format("<Code>{}</Code>", known)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The body search could also hit the contents of a successful answer, so throttling counts only
// from status 400 up.
bool isRetried(const http::Response& response) {
  return response.status == 500 || response.status == 502 || response.status == 503 ||
         response.status == 504 || (response.status >= 400 && isThrottling(response));
}

// A random part of 2^attempt seconds, at most MAX_BACKOFF.
Duration backoff(int attempt) {
  // One generator per thread needs no lock.
  thread_local std::mt19937_64 random{std::random_device{}()};
  const double share = std::uniform_real_distribution<double>(0, 1)(random);
  return std::min<Duration>(from_seconds(share * static_cast<double>(1 << attempt)), MAX_BACKOFF);
}

}  // namespace

std::string EndpointOverride() {
  // Callers append "/" and a path, so a final slash here would double it. Empty tells them to use
  // AWS's own address.
  std::string endpoint = env::get_or("AWS_ENDPOINT_URL");
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint;
}

Reply Send(const Context& context, const Credentials& credentials, const SignedRequest& request,
           Clock& clock) {
  http::Request message;
  message.method = request.Method;
  message.url = request.URL;
  message.body = request.Body;
  // The signature covers host and path and would not fit another address; a redirect goes back to
  // the caller as the answer.
  message.follow_redirects = false;
  message.total_timeout = 5min;
  for (int attempt = 0;; ++attempt) {
    context.throw_if_done();
    // Signed afresh for every attempt: a signature is good for a few minutes only.
    message.headers = sign(credentials, request, clock.now());
    // The last attempt's answer is returned whatever its status, so a caller may still get a 503.
    const bool last = attempt + 1 >= MAX_ATTEMPTS;
    try {
      http::Response response = http::send(message, context);
      if (last || !isRetried(response)) {
        return {response.status, std::move(response.body)};
      }
    } catch (const http::TransportError&) {
      // Other exceptions, such as the end of `context`, are not caught here and end the call at
      // once.
      if (last) throw;
    }
    if (!clock.sleep(context, backoff(attempt))) context.throw_if_done();
  }
}

}  // namespace qm::aws
