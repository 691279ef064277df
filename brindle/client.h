// A client of the Brindle lead database's REST interface: leads and their notes, pages of leads,
// exports, and leads created in bulk, also from a stream.
//
// Every request carries the API key in "X-API-Key". A transport failure before any answer and the
// statuses 429, 500, 502, 503 and 504 are tried again, up to the client's number of attempts, each
// failed attempt followed by a back-off of 1, 2, 4 … seconds (or the server's Retry-After) plus up
// to 500 ms of jitter; other error statuses throw an APIError at once, and an answer that breaks
// off or stalls after its status line is not tried again (the server may have acted on it).
// Checks of the arguments throw std::invalid_argument before anything is sent.
//
// A Client is immutable and any thread may use it.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "brindle/types.h"
#include "common/channel.h"
#include "common/clock.h"
#include "common/context.h"
#include "common/duration.h"
#include "common/json.h"

namespace qm::brindle {

// The errors that callers recognise by identity, through APIError::Is or IsError.
class Sentinel : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
extern const Sentinel ErrUnauthorized;    // "brindle: unauthorized"
extern const Sentinel ErrForbidden;       // "brindle: forbidden"
extern const Sentinel ErrNotFound;        // "brindle: not found"
extern const Sentinel ErrRateLimited;     // "brindle: rate limited"
extern const Sentinel ErrInternalServer;  // "brindle: internal server error"

// An answer with an error status.
class APIError : public std::runtime_error {
 public:
  APIError(int statusCode, std::string code, std::string message, int retryAfter = 0);

  int StatusCode;
  std::string Code;
  std::string Message;
  int RetryAfter;  // seconds, from a 429's Retry-After; 0 when none

  // 401, 403, 404, 429 and 500 are their sentinels; no other status is any.
  bool Is(const Sentinel& target) const;
};

// Whether `error` is an APIError that is `target`.
bool IsError(const std::exception_ptr& error, const Sentinel& target);

struct ClientSettings {
  // The service's address with "/api/v1"; by default BRINDLE_URL's with it.
  std::string BaseURL;
  std::string APIKey;
  Duration Timeout = 60s;  // for one whole exchange
  int MaxRetries = 3;      // attempts that one request may take
  qm::Clock* Clock = &qm::Clock::system();
};
using ClientOption = std::function<void(ClientSettings&)>;
ClientOption WithBaseURL(std::string baseURL);
ClientOption WithMaxRetries(int attempts);
ClientOption WithTimeout(Duration timeout);
ClientOption WithClock(qm::Clock& clock);

// What List asks for.
struct ListConfig {
  int Limit = 0;
  std::string Cursor;
  std::string SortBy;
  SortOrder Order;
  std::vector<Filter> Filters;
};
using ListOption = std::function<void(ListConfig&)>;
ListOption WithLimit(int limit);
ListOption WithCursor(std::string cursor);
ListOption WithSort(std::string field, SortOrder order);
ListOption WithFilter(Filter filter);

struct BulkCreateChanConfig {
  Duration FlushTimeout = 2s;
};
using BulkCreateChanOption = std::function<void(BulkCreateChanConfig&)>;
BulkCreateChanOption WithFlushTimeout(Duration timeout);

// An export's body, read piece by piece. Closing it (or destroying it) ends the transfer.
class ExportStream {
 public:
  virtual ~ExportStream() = default;
  // The next piece; nothing at the end. Throws a transport error or the cause of the context.
  virtual std::optional<std::string> Read() = 0;
  virtual void Close() = 0;
};

// The streams of a background task: values and errors. The task closes the error stream, then
// the value stream, when it ends; the consumer reads both until then, or ends the context.
template <class T>
struct Streams {
  std::shared_ptr<Channel<T>> Values = std::make_shared<Channel<T>>();
  std::shared_ptr<Channel<std::exception_ptr>> Errors =
      std::make_shared<Channel<std::exception_ptr>>(1);
};

class Client {
 public:
  Lead Get(const Context& context, const std::string& id) const;
  Lead Create(const Context& context, const Lead& lead) const;
  Lead Update(const Context& context, const std::string& id,
              const std::optional<UpdateLeadInput>& input) const;
  void Delete(const Context& context, const std::string& id) const;

  Note CreateNote(const Context& context, const std::string& leadID,
                  const std::string& content) const;
  std::vector<Note> ListNotes(const Context& context, const std::string& leadID) const;
  Note UpdateNote(const Context& context, const std::string& noteID,
                  const std::string& content) const;
  void DeleteNote(const Context& context, const std::string& noteID) const;

  ListResult List(const Context& context, const std::vector<ListOption>& options = {}) const;
  // Walks the pages: `yield` gets every lead of every page in order, or once the error of a
  // failed page (with no lead), and returns whether to go on. The walk ends after a page without
  // more, or when `yield` says stop.
  void Iterator(const Context& context, const std::vector<ListOption>& options,
                const std::function<bool(const Lead*, std::exception_ptr)>& yield) const;
  // The same walk in a background task.
  Streams<Lead> IteratorChan(const Context& context, std::vector<ListOption> options = {}) const;

  // At most 100 leads, each with a name and a source.
  BulkCreateResult BulkCreate(const Context& context, const std::vector<Lead>& leads) const;
  // Creates the leads of `leads` in batches of up to 100, sent when 100 wait or the flush time
  // after the first of a batch; gives each created lead, and "index <i>: <message>" for each one
  // refused. Ends when `leads` is closed (after a last batch) or the context ends (without one).
  Streams<BulkLeadResult> BulkCreateFromChan(const Context& context,
                                             std::shared_ptr<Channel<Lead>> leads,
                                             std::vector<BulkCreateChanOption> options = {}) const;

  // One attempt, no retries; an empty format is "csv".
  std::unique_ptr<ExportStream> Export(const Context& context, const std::string& format) const;

  const ClientSettings& Settings() const { return settings_; }

 private:
  friend Client New(std::string apiKey, const std::vector<ClientOption>& options);
  explicit Client(ClientSettings settings) : settings_(std::move(settings)) {}

  // One request with its retries; the decoded body of a 2xx answer, null when it is empty or
  // when no answer is wanted (then its body is not read as JSON at all).
  json::Value request(const Context& context, const std::string& method, const std::string& path,
                      const std::optional<json::Value>& body, bool wantsAnswer = true) const;
  void backoff(const Context& context, int attempt, int hint) const;

  ClientSettings settings_;
};

// A client with the defaults, then `options` applied in order.
Client New(std::string apiKey, const std::vector<ClientOption>& options = {});

}  // namespace qm::brindle
