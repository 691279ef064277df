/*
 * Sends HTTP requests through libcurl. A Client keeps one multi handle, whose open connections
 * later requests can use again; for each request it makes a Transfer, which turns the request into
 * options and callbacks. The loop in Client::send then drives the handle, while the callbacks
 * gather status, headers and body and note each sign of progress. A complete answer, a libcurl
 * error and an exception from a callback all come out through Transfer::finish, whereas silence is
 * found by check_time.
 */
#include "common/http_client.h"

#include <array>
#include <exception>
#include <filesystem>
#include <new>
#include <stop_token>
#include <utility>

#include <curl/curl.h>

#include "common/env.h"
#include "common/handle.h"
#include "common/program.h"
#include "common/scope_exit.h"
#include "common/text.h"
#include "common/url.h"

namespace qm::http {
namespace {

constexpr long MAX_REDIRECTS = 10;
constexpr int POLL_MILLISECONDS = 100;

bool is_local(std::string_view address) {
  const std::optional<url::Parts> parts = url::split(address);
  const std::string host = parts ? url::split_authority(parts->authority).host : "";
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// One request and its answer.
class Transfer {
 public:
  // libcurl keeps pointers to the body, the error buffer and this object, so the request must
  // outlive the transfer and the transfer must stay where it is.
  explicit Transfer(const Request& request) : request_(request) {
    if (!easy_) throw std::bad_alloc();
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, error_text_.data());
    set_route();
    set_message();
    set_callbacks();
  }

  CURL* handle() const { return easy_.get(); }

  // The idle limit counts from the last progress, the total one from the start. With 30 s idle and
  // the last byte at 10 s, it gives up soon after 40 s.
  void check_time() const {
    const Instant now = std::chrono::steady_clock::now();
    if (now - last_progress_ > request_.idle_timeout ||
        (request_.total_timeout && now - start_ > *request_.total_timeout)) {
      if (response_.status != 0) throw BrokenAnswer("the answer stalled: the request timed out");
      throw TimeoutError("the request timed out");
    }
  }

  Response finish(CURLcode result) {
    // A callback that threw also made libcurl report an error of its own; the stored exception
    // names the real cause.
    if (failure_) std::rethrow_exception(failure_);
    if (result != CURLE_OK) {
      const char* text = error_text_[0] != '\0' ? error_text_.data() : curl_easy_strerror(result);
      if (response_.status != 0) throw BrokenAnswer(text);
      throw TransportError(text);
    }
    const char* final_url = nullptr;
    curl_easy_getinfo(handle(), CURLINFO_EFFECTIVE_URL, &final_url);
    response_.url = final_url != nullptr ? final_url : request_.url;
    return std::move(response_);
  }

 private:
  void set(CURLoption option, auto value) {
    const CURLcode result = curl_easy_setopt(handle(), option, value);
    if (result != CURLE_OK) throw TransportError(curl_easy_strerror(result));
  }

  void set_route() {
    set(CURLOPT_URL, request_.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, request_.follow_redirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // Setting both options overrules the environment: an empty proxy means a direct connection,
    // and an empty exception list sends even local addresses through a proxy that the request
    // names.
    if (!request_.proxy.empty() || is_local(request_.url)) {
      set(CURLOPT_PROXY, request_.proxy.c_str());
      set(CURLOPT_NOPROXY, "");
    }
    if (const std::string authorities = env::get_or("SSL_CERT_FILE"); !authorities.empty()) {
      set(CURLOPT_CAINFO, authorities.c_str());
    }
  }

  void set_message() {
    const std::string& method = request_.method;
    if (method == "HEAD") {
      set(CURLOPT_NOBODY, 1L);
    } else if (!request_.body.empty() || method == "POST" || method == "PUT") {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
      set(CURLOPT_POSTFIELDS, request_.body.data());
    }
    // The body options turn the request into a POST, so PUT, DELETE and the like need their name
    // put back.
    if (method != "GET" && method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    if (request_.decompress) set(CURLOPT_ACCEPT_ENCODING, "");

    for (const Header& header : request_.headers) add_header_line(header_line(header));
    // A name without a value keeps libcurl from adding its own.
    add_header_line("Expect:");
    if (!find_header(request_.headers, "Content-Type")) add_header_line("Content-Type:");
    set(CURLOPT_HTTPHEADER, header_lines_.get());
  }

  void add_header_line(const std::string& line) {
    curl_slist* first = curl_slist_append(header_lines_.get(), line.c_str());
    if (first == nullptr) throw std::bad_alloc();
    // Appending to a list returns the same first element each time; resetting to it again would
    // free the list.
    if (!header_lines_) header_lines_.reset(first);
  }

  void set_callbacks() {
    set(CURLOPT_HEADERFUNCTION, &receive<&Transfer::on_header>);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &receive<&Transfer::on_body>);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_XFERINFOFUNCTION, &on_progress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
  }

  // Exceptions must not pass through libcurl: they wait in `failure_` for `finish`.
  template <void (Transfer::*Take)(std::string_view)>
  static std::size_t receive(char* bytes, std::size_t, std::size_t size, void* self) noexcept {
    // Any return value other than `size` makes libcurl end the transfer.
    auto& transfer = *static_cast<Transfer*>(self);
    try {
      (transfer.*Take)({bytes, size});
      // Taken after the call, so that the time a slow sink needs does not count as silence of the
      // server.
      transfer.last_progress_ = std::chrono::steady_clock::now();
      return size;
    } catch (...) {
      transfer.failure_ = std::current_exception();
      return 0;
    }
  }

  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    // libcurl calls this also when nothing moves, so only a changed count is progress. Received
    // bytes are noted in `receive`.
    if (std::exchange(transfer.sent_, sent) != sent) {
      transfer.last_progress_ = std::chrono::steady_clock::now();
    }
    return 0;
  }

  void on_header(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      long status = 0;
      curl_easy_getinfo(handle(), CURLINFO_RESPONSE_CODE, &status);
      response_ = {.status = static_cast<int>(status)};  // a redirect's headers are dropped
    } else if (const text::Cut field = text::cut(line, ":"); field.found) {
      response_.headers.push_back(
          {std::string(field.before), std::string(text::trim(field.after))});
    }
  }

  void on_body(std::string_view bytes) {
    // Only a 2xx body goes to the sink; that of an error is collected, so the caller can read it
    // in the Response.
    if (request_.sink && response_.ok()) return request_.sink(bytes);
    // Checked before appending: with a limit of 10 and 8 bytes held, 3 more throw.
    if (response_.body.size() + bytes.size() > request_.max_body_size) {
      throw TransportError("the answer is too large");
    }
    response_.body += bytes;
  }

  const Request& request_;
  Response response_;
  std::exception_ptr failure_;
  const Instant start_ = std::chrono::steady_clock::now();
  Instant last_progress_ = start_;
  curl_off_t sent_ = 0;
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  Handle<curl_slist, curl_slist_free_all> header_lines_;
  // Declared last to be cleaned up first, while the header list and the error buffer it points to
  // still exist.
  Handle<CURL, curl_easy_cleanup> easy_{curl_easy_init()};
};

void check(CURLMcode result) {
  if (result != CURLM_OK) throw TransportError(curl_multi_strerror(result));
}

}  // namespace

// The multi interface holds the open connections, and another thread can wake its wait.
struct Client::State {
  Handle<CURLM, curl_multi_cleanup> multi{curl_multi_init()};
};

Client::Client() {
  // Runs once per process, and before State creates the first handle.
  [[maybe_unused]] static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  state_ = std::make_unique<State>();
}

Client::~Client() = default;

Response Client::send(const Request& request, const Context& context) {
  CURLM* multi = state_->multi.get();
  Transfer transfer(request);
  check(curl_multi_add_handle(multi, transfer.handle()));
  // Runs before `transfer` is destroyed: an easy handle must leave the multi handle before its
  // cleanup.
  const ScopeExit remove([&] { curl_multi_remove_handle(multi, transfer.handle()); });
  const std::stop_callback wake(context.token(), [multi] { curl_multi_wakeup(multi); });

  while (true) {
    context.throw_if_done();
    int pending = 0;
    check(curl_multi_perform(multi, &pending));
    if (const CURLMsg* done = curl_multi_info_read(multi, &pending)) {
      return transfer.finish(done->data.result);
    }
    transfer.check_time();
    // Wakes for traffic, for the stop callback or after 100 ms, which bounds how late a timeout is
    // noticed.
    check(curl_multi_poll(multi, nullptr, 0, POLL_MILLISECONDS, nullptr));
  }
}

void use_bundled_authorities() {
  if (!env::get_or("SSL_CERT_FILE").empty()) return;
  const std::optional<std::filesystem::path> contents = program::bundle_contents();
  if (!contents) return;
  const std::filesystem::path authorities = *contents / BUNDLED_AUTHORITIES;
  std::error_code ignored;
  // Naming a file that is not there would make https requests fail.
  if (std::filesystem::is_regular_file(authorities, ignored)) {
    env::set("SSL_CERT_FILE", authorities.string());
  }
}

Response send(const Request& request, const Context& context) {
  return Client().send(request, context);
}

}  // namespace qm::http
