/*
 * Talks JSON over HTTP to a lead service. Apart from Export, the calls go through Client::request,
 * which adds the key, repeats failed attempts after a growing wait and turns error statuses into
 * APIError. IteratorChan and BulkCreateFromChan run List and BulkCreate on detached threads that
 * own a copy of the client and hand results and errors over two channels. Export streams its
 * answer from a thread of its own, without retries. Options are functions applied in order to a
 * settings struct, so a later one wins over an earlier one.
 */
#include "brindle/client.h"

#include <charconv>
#include <random>
#include <thread>

#include <boost/beast/http/status.hpp>
#include <fmt/core.h>

#include "common/env.h"
#include "common/error.h"
#include "common/http_client.h"
#include "common/url.h"

namespace qm::brindle {

// Sentinels are compared by address and not by text, so each of them must stay one single object.
const Sentinel ErrUnauthorized("brindle: unauthorized");
const Sentinel ErrForbidden("brindle: forbidden");
const Sentinel ErrNotFound("brindle: not found");
const Sentinel ErrRateLimited("brindle: rate limited");
const Sentinel ErrInternalServer("brindle: internal server error");

namespace {

// Both the limit that BulkCreate enforces and the batch size of BulkCreateFromChan, so a batch
// from a channel is never refused for its size.
constexpr int MAX_BULK = 100;

// Without a code the text reads "brindle: Not Found (status 404)"; a code goes in front of the
// message.
std::string errorText(int status, const std::string& code, const std::string& message) {
  if (code.empty()) return fmt::format("brindle: {} (status {})", message, status);
  return fmt::format("brindle: {}: {} (status {})", code, message, status);
}

std::string reasonPhrase(int status) {
  return std::string(
      boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status)));
}

// The statuses worth another attempt. Others, such as 400 or 501, go to the caller at once.
bool isRetried(int status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// The error of an answer with an error status, from its body when that says more.
APIError apiErrorOf(const http::Response& response, bool readRetryAfter) {
  std::string code;
  std::string message;
  if (!response.body.empty()) {
    // A body that is no JSON object leaves code and message empty, and the same goes for members
    // that are not strings.
    if (const std::optional<json::Object> body = json::parse_object(response.body)) {
      if (const json::Value& value = json::member(*body, "code"); value.is_string()) {
        code = value.get_string();
      }
      if (const json::Value& value = json::member(*body, "message"); value.is_string()) {
        message = value.get_string();
      }
    }
  }
  // The error thus has a text even when the service sent none.
  if (message.empty()) message = reasonPhrase(response.status);
  int retryAfter = 0;
  if (readRetryAfter && response.status == 429) {
    const std::string_view hint = http::find_header(response.headers, "Retry-After").value_or("");
    int seconds = 0;
    const auto [end, error] = std::from_chars(hint.data(), hint.data() + hint.size(), seconds);
    // The whole header has to be one number: "30" gives 30, while "30s", a date or a number too
    // large for an int leaves 0, which backoff takes as no hint.
    if (error == std::errc() && end == hint.data() + hint.size() && !hint.empty()) {
      retryAfter = seconds;
    }
  }
  return APIError(response.status, std::move(code), std::move(message), retryAfter);
}

std::string segment(const std::string& text) { return url::escape(text); }

// The calls use this before they build a request, so an empty argument costs no network traffic.
void requireText(const std::string& value, const char* message) {
  if (value.empty()) throw std::invalid_argument(message);
}

// Moves out only the created leads, so result.Errors can still be read afterwards. Returning by
// value keeps the vector alive for the caller's loop.
std::vector<BulkLeadResult> takeCreated(BulkCreateResult& result) {
  return std::move(result.Created);
}

}  // namespace

// The base class is built first, so errorText still reads code and message before they are moved
// into the members.
APIError::APIError(int statusCode, std::string code, std::string message, int retryAfter)
    : std::runtime_error(errorText(statusCode, code, message)),
      StatusCode(statusCode),
      Code(std::move(code)),
      Message(std::move(message)),
      RetryAfter(retryAfter) {}

// 502, 503 and 504 match no sentinel, although request repeats them.
bool APIError::Is(const Sentinel& target) const {
  switch (StatusCode) {
    case 401:
      return &target == &ErrUnauthorized;
    case 403:
      return &target == &ErrForbidden;
    case 404:
      return &target == &ErrNotFound;
    case 429:
      return &target == &ErrRateLimited;
    case 500:
      return &target == &ErrInternalServer;
    default:
      return false;
  }
}

// Looks through nested exceptions: one that is no APIError is replaced by its cause, until an
// APIError decides or no cause is left. APIError must be caught first, since it is a
// std::exception too.
bool IsError(const std::exception_ptr& error, const Sentinel& target) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const APIError& apiError) {
    return apiError.Is(target);
  } catch (const std::exception& other) {
    return IsError(cause_of(other), target);
  }
}

ClientOption WithBaseURL(std::string baseURL) {
  return [baseURL = std::move(baseURL)](ClientSettings& settings) { settings.BaseURL = baseURL; };
}
ClientOption WithMaxRetries(int attempts) {
  return [attempts](ClientSettings& settings) { settings.MaxRetries = attempts; };
}
ClientOption WithTimeout(Duration timeout) {
  return [timeout](ClientSettings& settings) { settings.Timeout = timeout; };
}
// Only the address is kept, so the clock must outlive the client, its copies and the threads that
// hold such copies.
ClientOption WithClock(qm::Clock& clock) {
  return [&clock](ClientSettings& settings) { settings.Clock = &clock; };
}

// List leaves out a limit of zero or less, so the service then decides.
ListOption WithLimit(int limit) {
  return [limit](ListConfig& config) { config.Limit = limit; };
}
// Replaces a cursor set before it, which Iterator relies on to move from page to page.
ListOption WithCursor(std::string cursor) {
  return [cursor = std::move(cursor)](ListConfig& config) { config.Cursor = cursor; };
}
ListOption WithSort(std::string field, SortOrder order) {
  return [field = std::move(field), order = std::move(order)](ListConfig& config) {
    config.SortBy = field;
    config.Order = order;
  };
}
// Adds to the filters, where the other list options replace a value.
ListOption WithFilter(Filter filter) {
  return [filter = std::move(filter)](ListConfig& config) { config.Filters.push_back(filter); };
}

BulkCreateChanOption WithFlushTimeout(Duration timeout) {
  return [timeout](BulkCreateChanConfig& config) { config.FlushTimeout = timeout; };
}

Client New(std::string apiKey, const std::vector<ClientOption>& options) {
  ClientSettings settings;
  const std::string host = env::get_or("BRINDLE_URL");
  // Trailing slashes are cut before the path is added, so "host//" becomes "host/api/v1". This
  // runs before the options, so WithBaseURL wins over the environment.
  if (!host.empty()) settings.BaseURL = host.substr(0, host.find_last_not_of('/') + 1) + "/api/v1";
  settings.APIKey = std::move(apiKey);
  for (const ClientOption& option : options) option(settings);
  return Client(std::move(settings));
}

void Client::backoff(const Context& context, int attempt, int hint) const {
  // A positive hint replaces the growing wait. Without one, attempts 0, 1 and 2 wait 1, 2 and 4
  // seconds.
  Duration wait = hint > 0 ? Duration(std::chrono::seconds(hint))
                           : Duration(std::chrono::seconds(std::int64_t{1} << attempt));
  // One generator for each thread, since copies of a client may wait on several threads at once.
  // Up to half a second is added, so that clients that failed together do not return together.
  thread_local std::mt19937_64 random{std::random_device{}()};
  wait += std::chrono::microseconds(std::uniform_int_distribution<int>(0, 499'999)(random));
  settings_.Clock->sleep(context, wait);
}

json::Value Client::request(const Context& context, const std::string& method,
                            const std::string& path, const std::optional<json::Value>& body,
                            bool wantsAnswer) const {
  // Checked here and not in New, so a client can be made before an address is known.
  if (settings_.BaseURL.empty()) {
    throw std::invalid_argument("brindle: no service address: set BRINDLE_URL");
  }
  http::Request request;
  request.method = method;
  request.url = settings_.BaseURL + path;
  request.headers = {{"X-API-Key", settings_.APIKey},
                     {"Content-Type", "application/json"},
                     {"Accept", "application/json"}};
  if (body) request.body = json::write(*body, json::COMPACT);
  request.total_timeout = settings_.Timeout;
  // The key in the headers is therefore not carried on to another address.
  request.follow_redirects = false;

  std::exception_ptr last;
  // MaxRetries counts the first attempt too: 3 means at most three requests.
  for (int attempt = 0; attempt < settings_.MaxRetries; ++attempt) {
    context.throw_if_done();
    http::Response response;
    try {
      response = http::send(request, context);
    } catch (const http::BrokenAnswer&) {
      // Leaves at once, without another attempt, unlike the transport errors below.
      throw;
    } catch (const http::TransportError&) {
      last = std::current_exception();
      backoff(context, attempt, 0);
      continue;
    }
    if (response.ok()) {
      // Null stands for "no content". List, ListNotes and BulkCreate turn it into an empty result.
      if (response.body.empty() || !wantsAnswer) return nullptr;
      try {
        return json::parse(response.body);
      } catch (const json::ParseError&) {
        rethrow_with_context("brindle: undecodable answer");
      }
    }
    APIError error = apiErrorOf(response, true);
    if (!isRetried(response.status)) throw error;
    // Read before the error is moved into the pointer on the next line.
    const int hint = error.RetryAfter;
    last = std::make_exception_ptr(std::move(error));
    backoff(context, attempt, hint);
  }
  // An ended context takes precedence over the failure of the last attempt.
  context.throw_if_done();
  // Each pass of the loop returns, throws or sets last, so it is empty only when MaxRetries is
  // zero or less.
  if (!last) throw std::invalid_argument("brindle: no attempt allowed");
  std::rethrow_exception(last);
}

Lead Client::Get(const Context& context, const std::string& id) const {
  requireText(id, "brindle: id is required");
  return LeadFromJSON(request(context, "GET", "/leads/" + segment(id), std::nullopt));
}

// Name and source are checked here; BulkCreate asks the same of every lead.
Lead Client::Create(const Context& context, const Lead& lead) const {
  requireText(lead.Name, "brindle: name is required");
  requireText(lead.Source, "brindle: source is required");
  return LeadFromJSON(request(context, "POST", "/leads", ToJSON(lead)));
}

Lead Client::Update(const Context& context, const std::string& id,
                    const std::optional<UpdateLeadInput>& input) const {
  requireText(id, "brindle: id is required");
  if (!input) throw std::invalid_argument("brindle: input is required");
  return LeadFromJSON(request(context, "PATCH", "/leads/" + segment(id), ToJSON(*input)));
}

void Client::Delete(const Context& context, const std::string& id) const {
  requireText(id, "brindle: id is required");
  // The false makes request ignore any body of a good answer, so it need not be JSON.
  request(context, "DELETE", "/leads/" + segment(id), std::nullopt, false);
}

Note Client::CreateNote(const Context& context, const std::string& leadID,
                        const std::string& content) const {
  requireText(leadID, "brindle: leadID is required");
  requireText(content, "brindle: content is required");
  return NoteFromJSON(request(context, "POST", "/leads/" + segment(leadID) + "/notes",
                              json::Value(json::Object{{"content", content}})));
}

std::vector<Note> Client::ListNotes(const Context& context, const std::string& leadID) const {
  requireText(leadID, "brindle: leadID is required");
  const json::Value answer =
      request(context, "GET", "/leads/" + segment(leadID) + "/notes", std::nullopt);
  // Null passes, as request gives it for an empty body. An object or a text is refused.
  if (!answer.is_null() && !answer.is_array()) {
    throw std::invalid_argument("brindle: the notes are no list");
  }
  std::vector<Note> notes;
  for (const json::Value& note : json::elements(answer)) notes.push_back(NoteFromJSON(note));
  return notes;
}

Note Client::UpdateNote(const Context& context, const std::string& noteID,
                        const std::string& content) const {
  requireText(noteID, "brindle: noteID is required");
  requireText(content, "brindle: content is required");
  // The path names the note alone; its lead is not needed.
  return NoteFromJSON(request(context, "PUT", "/leads/notes/" + segment(noteID),
                              json::Value(json::Object{{"content", content}})));
}

void Client::DeleteNote(const Context& context, const std::string& noteID) const {
  requireText(noteID, "brindle: noteID is required");
  request(context, "DELETE", "/leads/notes/" + segment(noteID), std::nullopt, false);
}

ListResult Client::List(const Context& context, const std::vector<ListOption>& options) const {
  ListConfig config;
  for (const ListOption& option : options) option(config);
  // In the alphabetical order of the keys.
  url::Parameters query;
  if (!config.Cursor.empty()) query.push_back({"cursor", config.Cursor});
  for (const Filter& filter : config.Filters) query.push_back({"filter", filter.String()});
  if (config.Limit > 0) query.push_back({"limit", std::to_string(config.Limit)});
  if (!config.SortBy.empty()) {
    query.push_back({"sort_by", config.SortBy});
    // A sort order is sent only together with a field: without SortBy it is dropped.
    if (!config.Order.empty()) query.push_back({"sort_order", config.Order});
  }
  const std::string path = query.empty() ? "/leads" : "/leads?" + url::write_query(query);
  const json::Value answer = request(context, "GET", path, std::nullopt);
  return answer.is_null() ? ListResult{} : ListResultFromJSON(answer);
}

// Passes each lead or one final error to yield, never both, and stops when yield returns false.
// The lead belongs to the current page, so a pointer to it must not be kept after the call.
void Client::Iterator(const Context& context, const std::vector<ListOption>& options,
                      const std::function<bool(const Lead*, std::exception_ptr)>& yield) const {
  std::vector<ListOption> pageOptions = options;
  for (;;) {
    ListResult page;
    try {
      page = List(context, pageOptions);
    } catch (const std::exception&) {
      // An error ends the iteration, so what yield returns here does not matter.
      yield(nullptr, std::current_exception());
      return;
    }
    for (const Lead& lead : page.Leads) {
      if (!yield(&lead, nullptr)) return;
    }
    if (!page.HasMore) return;
    // Starts again from the caller's options, so old cursors do not pile up. The new cursor comes
    // last and so overrides one the caller gave.
    pageOptions = options;
    pageOptions.push_back(WithCursor(page.NextCursor));
  }
}

Streams<Lead> Client::IteratorChan(const Context& context, std::vector<ListOption> options) const {
  Streams<Lead> streams;
  // The thread may outlive this call and the client, so it captures copies. The caller ends it
  // early through the context.
  std::thread([client = *this, context, options = std::move(options), streams] {
    client.Iterator(context, options, [&](const Lead* lead, std::exception_ptr error) {
      try {
        if (lead) {
          streams.Values->send(*lead, context);
        } else {
          streams.Errors->send(error, context);
        }
        return true;
      } catch (const std::exception&) {
        return false;  // the context ended
      }
    });
    // Both channels are closed however the iteration ended, so a receiver on either sees the end.
    streams.Errors->close();
    streams.Values->close();
  }).detach();
  return streams;
}

BulkCreateResult Client::BulkCreate(const Context& context, const std::vector<Lead>& leads) const {
  if (leads.empty()) throw std::invalid_argument("brindle: leads is required");
  if (leads.size() > MAX_BULK) throw std::invalid_argument("brindle: maximum 100 leads allowed");
  json::Array body;
  // Every lead is checked before anything is sent, so one bad lead keeps the whole batch back.
  for (std::size_t i = 0; i < leads.size(); ++i) {
    if (leads[i].Name.empty()) {
      throw std::invalid_argument(fmt::format("brindle: lead at index {}: name is required", i));
    }
    if (leads[i].Source.empty()) {
      throw std::invalid_argument(fmt::format("brindle: lead at index {}: source is required", i));
    }
    body.push_back(ToJSON(leads[i]));
  }
  const json::Value answer = request(context, "POST", "/leads/batch",
                                     json::Value(json::Object{{"leads", std::move(body)}}));
  return answer.is_null() ? BulkCreateResult{} : BulkCreateResultFromJSON(answer);
}

// Gathers leads into batches on a detached thread. A batch goes out when it holds 100 leads, when
// its time is up or when the input closes; if the context ends, the batch in hand is not sent.
Streams<BulkLeadResult> Client::BulkCreateFromChan(
    const Context& context, std::shared_ptr<Channel<Lead>> leads,
    std::vector<BulkCreateChanOption> options) const {
  BulkCreateChanConfig config;
  for (const BulkCreateChanOption& option : options) option(config);
  Streams<BulkLeadResult> streams;
  std::thread([client = *this, context, leads = std::move(leads), config, streams] {
    std::vector<Lead> batch;
    batch.reserve(MAX_BULK);
    // Sends what the batch made; false when the context ended.
    auto flush = [&] {
      if (batch.empty()) return true;
      try {
        BulkCreateResult result;
        try {
          result = client.BulkCreate(context, batch);
        } catch (const std::exception&) {
          // A failed batch is dropped, not sent again. Its error goes to the receiver and the loop
          // goes on, unless the context has ended.
          batch.clear();
          if (!context.done()) streams.Errors->send(std::current_exception(), context);
          return !context.done();
        }
        batch.clear();
        for (BulkLeadResult& created : takeCreated(result)) {
          streams.Values->send(std::move(created), context);
        }
        for (const BulkLeadError& refused : result.Errors) {
          // The index is the one given for this batch, with no offset for the batches before it.
          streams.Errors->send(std::make_exception_ptr(std::runtime_error(
                                   fmt::format("index {}: {}", refused.Index, refused.Message))),
                               context);
        }
        return true;
      } catch (const std::exception&) {
        return false;
      }
    };
    Clock& clock = *client.Settings().Clock;
    Instant due{};  // when the batch in hand is sent, counted from its first lead
    for (;;) {
      std::optional<Lead> lead;
      try {
        // With nothing in hand there is nothing to send, so the wait has no time limit.
        if (batch.empty()) {
          lead = leads->receive(context);
        } else {
          // Only the rest of the time is allowed. With a flush timeout of 5 seconds and a first
          // lead at second 10, a wait that begins at second 12 lasts at most 3 seconds.
          const Duration left = due - clock.monotonic();
          // Thrown so that a time already up takes the same way as a timer that fires during the
          // wait.
          if (left <= Duration::zero()) throw DeadlineExceeded();
          CancelScope timer(context, left, clock);
          lead = leads->receive(timer.context());
        }
      } catch (const std::exception&) {
        // The caller's context is asked first, because its end and the timer's both arrive here as
        // exceptions.
        if (context.done()) break;
        if (!flush()) break;  // the timer
        continue;
      }
      // No lead means that the input is closed, so the last batch goes out even if it is not full.
      if (!lead) {
        flush();
        break;
      }
      // Set by the first lead only, so a steady trickle of leads cannot put off the sending.
      if (batch.empty()) due = clock.monotonic() + config.FlushTimeout;
      batch.push_back(std::move(*lead));
      if (batch.size() == MAX_BULK && !flush()) break;
    }
    streams.Errors->close();
    streams.Values->close();
  }).detach();
  return streams;
}

namespace {

// The body of an export, taken from a transfer on a thread of its own.
class TransferStream final : public ExportStream {
 public:
  TransferStream(std::shared_ptr<Channel<std::string>> pieces, std::shared_ptr<CancelScope> scope,
                 std::shared_ptr<std::exception_ptr> failure, std::thread transfer)
      : pieces_(std::move(pieces)),
        scope_(std::move(scope)),
        // NOLINTNEXTLINE(bugprone-throw-keyword-missing): it holds a failure, it is none.
        failure_(std::move(failure)),
        transfer_(std::move(transfer)) {}
  ~TransferStream() override { Close(); }

  std::optional<std::string> Read() override {
    std::optional<std::string> piece = pieces_->receive();
    // Looked at only after the channel has ended. The transfer stores its failure before it closes
    // the channel, so pieces that arrived are read first and a broken transfer does not pass for a
    // complete one.
    if (!piece && *failure_) std::rethrow_exception(*failure_);
    return piece;
  }

  // The order matters: cancelling frees a transfer that waits for room in the channel, and only
  // then can the join return. The joinable test lets the destructor call this again after an
  // explicit Close.
  void Close() override {
    scope_->cancel();
    pieces_->close();
    if (transfer_.joinable()) transfer_.join();
  }

 private:
  std::shared_ptr<Channel<std::string>> pieces_;
  std::shared_ptr<CancelScope> scope_;
  std::shared_ptr<std::exception_ptr> failure_;
  std::thread transfer_;
};

}  // namespace

std::unique_ptr<ExportStream> Client::Export(const Context& context,
                                             const std::string& format) const {
  // Repeated here because Export does not go through request.
  if (settings_.BaseURL.empty()) {
    throw std::invalid_argument("brindle: no service address: set BRINDLE_URL");
  }
  // Holds four pieces, so a slow reader slows the transfer down and the export does not pile up in
  // memory.
  auto pieces = std::make_shared<Channel<std::string>>(4);
  // A scope under the caller's context: closing the stream ends this transfer and leaves the
  // caller's context alone.
  auto scope = std::make_shared<CancelScope>(context);
  auto failure = std::make_shared<std::exception_ptr>();
  // The answer's head arrives before the first piece: its status decides what Export gives.
  auto head = std::make_shared<Channel<http::Response>>(1);
  http::Request request;
  request.method = "POST";
  request.url =
      settings_.BaseURL + "/leads/export?format=" + url::escape(format.empty() ? "csv" : format);
  request.headers = {{"X-API-Key", settings_.APIKey}};
  request.total_timeout = settings_.Timeout;
  request.follow_redirects = false;
  auto started = std::make_shared<bool>(false);
  request.sink = [pieces, head, started, scope](std::string_view piece) {
    if (!*started) {
      *started = true;
      // The first piece stands for a good status. This head wakes Export, which can then return
      // the stream while the rest still arrives.
      head->send(http::Response{200, {}, {}, {}});
    }
    pieces->send(std::string(piece), scope->context());
  };
  std::thread transfer([request, pieces, scope, failure, head, started] {
    try {
      http::Response response = http::send(request, scope->context());
      // No piece came through the sink, so the real answer becomes the head: an error status with
      // its body, or an empty export.
      if (!*started) head->send(std::move(response));
    } catch (const std::exception&) {
      *failure = std::current_exception();
      // A failure before the first piece closes the head, and Export throws it. A later one stays
      // in failure for Read to throw.
      if (!*started) {
        *started = true;
        head->close();
      }
    }
    pieces->close();
  });
  std::optional<http::Response> response = head->receive();
  if (!response) {
    // The thread has to be joined before the throw, as destroying a joinable std::thread ends the
    // program. The join also makes sure that the failure is fully written.
    transfer.join();
    std::rethrow_exception(*failure);
  }
  if (!response->ok()) {
    transfer.join();
    // Export makes no second attempt, so Retry-After is not read.
    throw apiErrorOf(*response, false);
  }
  // The stream takes over the thread, and its Close does the join from here on.
  auto stream = std::make_unique<TransferStream>(pieces, scope, failure, std::move(transfer));
  return stream;
}

}  // namespace qm::brindle
