/*
 * Answers S3 uploads and Lambda invocations, but only after working out each request's signature
 * again from what arrived. The server passes a request to handle, which reads the whole body and
 * has verify compare the stated signature with the one that Signature computes. A request that
 * passes is counted, then meets a failure set by failNext if one is left, and otherwise is
 * recorded as an object or an invocation. One mutex guards the records, counters and failures,
 * which tests read as copies while the server runs.
 */
#include "tests/standins/aws/aws_service.h"

#include <algorithm>

#include <fmt/core.h>
#include <openssl/hmac.h>

#include "common/digest.h"
#include "common/encoding.h"
#include "common/text.h"
#include "common/url.h"

namespace qm::standin {
namespace {

// Returns the 32 raw bytes, not hex, because Signature uses one result as the key of the next
// call. They may include zero bytes, so the string is built with its length.
std::string hmac(std::string_view key, std::string_view message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &size);
  return std::string(reinterpret_cast<const char*>(out), size);
}

// Only blanks are cut and folded: "  a   b " becomes "a b", and a value of nothing but blanks
// becomes empty.
std::string trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  std::string value(text.substr(first, last - first + 1));
  // Runs of blanks inside a value count as one.
  std::string folded;
  for (char c : value) {
    if (c == ' ' && !folded.empty() && folded.back() == ' ') continue;
    folded += c;
  }
  return folded;
}

// Query parameters sorted by name, then value, each escaped as AWS escapes.
std::string canonicalQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> parameters;
  // Unescaping first gives one form to values that clients escape differently. For example
  // "b=2&a=x%20y" becomes "a=x%20y&b=2".
  for (const url::Parameter& parameter : url::parse_query(query)) {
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

// Every service but S3 signs each segment of the path as sent escaped once more, so that a "%"
// on the wire is "%25" in the signature.
std::string canonicalPath(const std::string& path, bool s3) {
  if (path.empty()) return "/";
  if (s3) return path;
  std::string canonical;
  bool first = true;
  // A path starts with "/", so its first segment is empty. The flag, unlike a test for an empty
  // result, keeps that leading slash: "/a%24b" becomes "/a%2524b".
  for (std::string_view segment : text::split(path, "/")) {
    if (!std::exchange(first, false)) canonical += '/';
    canonical += url::escape(segment);
  }
  return canonical;
}

// The value of "Name=value" within a comma-separated header value.
std::string part(std::string_view header, std::string_view name) {
  const std::size_t at = header.find(std::string(name) + "=");
  // A missing part comes back empty, and verify then refuses the request: an empty credential has
  // no slash, an empty header list lacks "host", and an empty signature matches nothing.
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + name.size() + 1;
  const std::size_t end = header.find(',', start);
  return std::string(header.substr(start, end == std::string_view::npos ? end : end - start));
}

// Copies the pieces, so that they do not depend on the text they were cut from.
std::vector<std::string> splitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  for (std::string_view piece : text::split(text, separator)) pieces.emplace_back(piece);
  return pieces;
}

}  // namespace

// Builds the canonical request, hashes it into the text to sign, and signs that with a key derived
// from the secret and the scope. It uses no state of the object, so a test can call it with a
// request of its own.
std::string AwsService::Signature(const std::string& secretKey, const std::string& method,
                                  const std::string& target, const http::Headers& headers,
                                  const std::string& signedHeaders, const std::string& payloadHash,
                                  const std::string& amzDate, const std::string& scope) {
  const std::size_t mark = target.find('?');
  const std::string path = target.substr(0, mark);
  const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
  std::string canonicalHeaders;
  // The lines follow the order of signedHeaders, whose names must be in lower case to match. A
  // header sent twice, with 1 and then 2, gives "name:1,2", and one that was not sent gives
  // "name:" with no value.
  for (const std::string& name : splitText(signedHeaders, ";")) {
    std::string value;
    for (const http::Header& header : headers) {
      if (text::lower(header.name) != name) continue;
      if (!value.empty()) value += ',';
      value += trim(header.value);
    }
    canonicalHeaders += name + ":" + value + "\n";
  }
  const std::vector<std::string> pieces =
      splitText(scope, "/");  // date/region/service/aws4_request
  const bool s3 = pieces.size() > 2 && pieces[2] == "s3";
  // canonicalHeaders ends with a line break of its own, so an empty line separates it from
  // signedHeaders.
  const std::string canonical =
      fmt::format("{}\n{}\n{}\n{}\n{}\n{}", method, canonicalPath(path, s3), canonicalQuery(query),
                  canonicalHeaders, signedHeaders, payloadHash);
  const std::string toSign = fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", amzDate, scope,
                                         Digest::of(Digest::Kind::sha256, canonical));
  std::string key = "AWS4" + secretKey;
  // Date, region, service and the closing word are mixed in one after another, each result being
  // the key for the next, so a signature holds only for its own scope. A shorter scope just ends
  // the chain early.
  for (std::size_t i = 0; i < 4 && i < pieces.size(); ++i) key = hmac(key, pieces[i]);
  return encoding::to_hex(hmac(key, toSign));
}

AwsService::AwsService(std::string accessKey, std::string secretKey, std::string region)
    : accessKey_(std::move(accessKey)),
      secretKey_(std::move(secretKey)),
      region_(std::move(region)),
      server_([this](http::Exchange& exchange) { handle(exchange); }) {}

std::map<std::string, std::string> AwsService::objects() const {
  std::lock_guard lock(mutex_);
  return objects_;
}

std::vector<AwsService::Invocation> AwsService::invocations() const {
  std::lock_guard lock(mutex_);
  return invocations_;
}

int AwsService::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

// Replaces what was left of an earlier setting for the service; a count of 0 cancels it.
void AwsService::failNext(const std::string& service, int status, int times) {
  std::lock_guard lock(mutex_);
  failures_[service] = {status, times};
}

int AwsService::requests(const std::string& service) const {
  std::lock_guard lock(mutex_);
  // Looks up without adding, as a const method must; a service not asked yet counts 0.
  const auto found = requests_.find(service);
  return found == requests_.end() ? 0 : found->second;
}

// Fills in `service` before the signature is compared, so the caller may use it only when this
// returns true. It reads only const members and needs no lock.
bool AwsService::verify(http::Exchange& exchange, const std::string& body, std::string& service) {
  const http::Headers& headers = exchange.headers();
  const std::string authorization(http::find_header(headers, "Authorization").value_or(""));
  const std::string amzDate(http::find_header(headers, "X-Amz-Date").value_or(""));
  // The date has the form YYYYMMDDTHHMMSSZ, which is 16 characters; its first eight must equal the
  // date in the scope below.
  if (!authorization.starts_with("AWS4-HMAC-SHA256 ") || amzDate.size() != 16) return false;
  const std::string credential = part(authorization, "Credential");
  const std::string signedHeaders = part(authorization, "SignedHeaders");
  const std::string signature = part(authorization, "Signature");
  const std::size_t slash = credential.find('/');
  if (slash == std::string::npos || credential.substr(0, slash) != accessKey_) return false;
  const std::string scope = credential.substr(slash + 1);
  const std::vector<std::string> pieces = splitText(scope, "/");
  if (pieces.size() != 4 || pieces[0] != amzDate.substr(0, 8) || pieces[1] != region_ ||
      pieces[3] != "aws4_request") {
    return false;
  }
  service = pieces[2];
  // Every signature covers the host and the date.
  const std::vector<std::string> names = splitText(signedHeaders, ";");
  if (std::find(names.begin(), names.end(), "host") == names.end() ||
      std::find(names.begin(), names.end(), "x-amz-date") == names.end()) {
    return false;
  }
  // Hashing the body received, and not a stated digest, makes a changed body fail for every
  // service.
  const std::string bodyHash = Digest::of(Digest::Kind::sha256, body);
  std::string payloadHash = bodyHash;
  if (service == "s3") {
    // S3 signs the digest that this header states, which must be the body's.
    payloadHash = std::string(http::find_header(headers, "x-amz-content-sha256").value_or(""));
    // A placeholder such as UNSIGNED-PAYLOAD is refused here too, since it is not the body's
    // digest.
    if (payloadHash != bodyHash) return false;
  }
  return Signature(secretKey_, exchange.method(), exchange.target(), headers, signedHeaders,
                   payloadHash, amzDate, scope) == signature;
}

void AwsService::handle(http::Exchange& exchange) {
  // Read before the check, which needs the body's digest. The limit is 64 MiB.
  const std::string body = exchange.read_body(64 << 20);
  std::string service;
  if (!verify(exchange, body, service)) {
    std::lock_guard lock(mutex_);
    ++refused_;
    exchange.respond(403, {{"Content-Type", "application/xml"}},
                     "<Error><Code>SignatureDoesNotMatch</Code></Error>");
    return;
  }
  const std::string target = exchange.target();
  const std::size_t mark = target.find('?');
  // Unescaped only for routing and names; the signature was checked against the target as sent.
  const std::string path = url::unescape(target.substr(0, mark));
  const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
  std::lock_guard lock(mutex_);
  // Counted before the failures, so that a client's retries show up in requests().
  ++requests_[service];
  // A service with no failure set gets an entry with 0 times here and goes on to the normal
  // answers.
  if (Failure& failure = failures_[service]; failure.times > 0) {
    --failure.times;
    // The two services report errors differently: S3 in an XML body, Lambda in JSON, with the
    // throttling type in a header.
    if (service == "s3") {
      const char* code = failure.status == 503 ? "SlowDown" : "InternalError";
      exchange.respond(failure.status, {{"Content-Type", "application/xml"}},
                       fmt::format("<Error><Code>{}</Code></Error>", code));
    } else if (failure.status == 429) {
      exchange.respond(
          429,
          {{"Content-Type", "application/json"}, {"X-Amzn-ErrorType", "TooManyRequestsException"}},
          R"({"Type":"User","message":"Rate Exceeded."})");
    } else {
      exchange.respond(failure.status, {{"Content-Type", "application/json"}},
                       R"({"Type":"User","message":"Function not found"})");
    }
    return;
  }
  if (service == "s3" && exchange.method() == "PUT") {
    // The leading slash is dropped, so "/results/job-1-0.csv" is stored as "results/job-1-0.csv".
    // A second upload to the same key replaces the first.
    objects_[path.substr(1)] = body;
    exchange.respond(200, {{"ETag", "\"1\""}}, "");
    return;
  }
  static const std::string FUNCTIONS = "/2015-03-31/functions/";
  if (service == "lambda" && exchange.method() == "POST" && path.starts_with(FUNCTIONS) &&
      path.ends_with("/invocations")) {
    // What lies between prefix and suffix: "/2015-03-31/functions/scrape/invocations" has 40
    // characters, and 40 - 22 - 12 leaves the 6 of "scrape".
    const std::string function = path.substr(
        FUNCTIONS.size(), path.size() - FUNCTIONS.size() - std::string("/invocations").size());
    invocations_.push_back(
        {function, url::first_value(url::parse_query(query), "Qualifier").value_or(""),
         std::string(http::find_header(exchange.headers(), "X-Amz-Invocation-Type").value_or("")),
         body});
    // Answered with 202, as for an asynchronous call, whatever type was sent; the type is recorded
    // for the test to check.
    exchange.respond(202, {}, "");
    return;
  }
  // A correctly signed request of another kind ends here; it counts in requests() but not in
  // refused().
  exchange.respond(400, {}, "unknown request");
}

}  // namespace qm::standin
