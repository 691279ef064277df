#include "trawl/adapters/fetchers/nethttp/nethttp.h"

#include <atomic>
#include <mutex>

#include "common/http_client.h"
#include "common/text.h"

namespace qm::trawl::nethttp {
namespace {

class HttpFetcher final : public Fetcher {
 public:
  HttpFetcher(std::vector<std::string> proxies, http::Headers baseHeaders)
      : proxies_(std::move(proxies)), baseHeaders_(std::move(baseHeaders)) {}

  Response Fetch(const Context& context, IJob& job) override {
    http::Request request;
    request.method = job.GetMethod();
    request.url = job.GetFullURL();
    request.body = job.GetBody();
    request.headers = MergeHeaders(baseHeaders_, job.GetHeaders());
    request.decompress = true;
    if (job.GetTimeout() > Duration::zero()) {
      request.idle_timeout = job.GetTimeout();
      request.total_timeout = job.GetTimeout();
    }
    if (!proxies_.empty()) request.proxy = proxies_[next_++ % proxies_.size()];

    Response response;
    response.URL = request.url;
    const Instant started = std::chrono::steady_clock::now();
    std::unique_ptr<http::Client> client = takeClient();
    try {
      http::Response answer = client->send(request, context);
      response.URL = std::move(answer.url);
      response.StatusCode = answer.status;
      response.Headers = std::move(answer.headers);
      response.Body = std::move(answer.body);
      giveBack(std::move(client));
    } catch (const std::exception&) {
      context.throw_if_done();
      response.Error = std::current_exception();
    }
    response.Duration = std::chrono::steady_clock::now() - started;
    return response;
  }

 private:
  // A client keeps its connections open, but serves one thread at a time.
  std::unique_ptr<http::Client> takeClient() {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return std::make_unique<http::Client>();
    std::unique_ptr<http::Client> client = std::move(idle_.back());
    idle_.pop_back();
    return client;
  }

  void giveBack(std::unique_ptr<http::Client> client) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(client));
  }

  const std::vector<std::string> proxies_;
  const http::Headers baseHeaders_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::vector<std::unique_ptr<http::Client>> idle_;
};

}  // namespace

http::Headers MergeHeaders(const http::Headers& base, const http::Headers& own) {
  http::Headers merged = base;
  for (const http::Header& header : own) {
    bool replaced = false;
    for (http::Header& existing : merged) {
      if (text::equals_ignoring_case(existing.name, header.name)) {
        existing.value = header.value;
        replaced = true;
        break;
      }
    }
    if (!replaced) merged.push_back(header);
  }
  return merged;
}

std::unique_ptr<Fetcher> NewFetcher(std::vector<std::string> proxies, http::Headers baseHeaders) {
  return std::make_unique<HttpFetcher>(std::move(proxies), std::move(baseHeaders));
}

}  // namespace qm::trawl::nethttp
