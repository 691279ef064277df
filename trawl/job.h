// The job model: what a job is, what fetching it gives, and what processing it makes.
//
// A job is fetched (over HTTP, or by driving a browser page with BrowserActions), its response is
// checked, and Process turns it into data and child jobs. The loop retries a failed attempt up to
// MaxRetries times, pushes the children, and only then hands the data to the result writers.
//
// Threads: a job is handled by one worker at a time, but it may be created on one thread and
// processed on another; after it was pushed, only the loop touches it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/context.h"
#include "common/duration.h"
#include "common/http_headers.h"

namespace qm::trawl {

class BrowserPage;
class IJob;

using JobPtr = std::shared_ptr<IJob>;

// What one fetch of a job gave. A failed fetch has `Error` set; the fields that it reached are
// filled all the same.
struct Response {
  std::string URL;  // after redirects
  int StatusCode = 0;
  http::Headers Headers;
  std::string Body;
  std::vector<unsigned char> Screenshot;  // a PNG, when the job asked for one
  qm::Duration Duration{};
  // Why the fetch failed: a transport, browser or time-out error whose text says so; for a page
  // that failed on the network it carries the browser's error name ("net::ERR_...").
  std::exception_ptr Error;
};

// The data of a result. Writers find the forms that they can write by dynamic_cast.
class ResultData {
 public:
  virtual ~ResultData() = default;
};

using DataPtr = std::shared_ptr<const ResultData>;

// Data that has a CSV form: a header row, the same for every record of the type, and one row.
class CsvRecord : public virtual ResultData {
 public:
  virtual std::vector<std::string> CsvHeaders() const = 0;
  virtual std::vector<std::string> CsvRow() const = 0;
};

// Several records of one job, which a writer writes one by one, in order.
class RecordList final : public ResultData {
 public:
  explicit RecordList(std::vector<DataPtr> records) : Records(std::move(records)) {}

  std::vector<DataPtr> Records;
};

// Calls `visit` with each record of `data`, in order: the data itself, or each record of a list
// (and of the lists within it). Absent data holds no record.
void ForEachRecord(const DataPtr& data, const std::function<void(const ResultData&)>& visit);

// What processing a job made. Null data means nothing for the writers.
struct ProcessResult {
  DataPtr Data;
  std::vector<JobPtr> Children;
};

// What a job throws from its fetch or processing when the site refuses the run as a whole, not
// this job alone (a rate limit, a robot check). Besides failing the attempt, it holds every worker
// of the run back for a while (see Loop).
class Blocked : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a failed attempt is retried.
enum class RetryPolicy : int {
  // After 1 s, then twice as long each time, never longer than MaxRetryDelay.
  Backoff = 0,
  // At once.
  Immediate = 1,
};

// The job interface that the loop and the providers see.
class IJob {
 public:
  virtual ~IJob() = default;

  virtual std::string GetID() const = 0;
  virtual std::string GetParentID() const = 0;
  // 0 is taken first; the in-memory queue has the levels 0, 1 and 2 and files others at the
  // nearer end.
  virtual int GetPriority() const = 0;

  // What an HTTP fetcher requests: GetURL with GetURLParams added to its query.
  virtual std::string GetMethod() const = 0;
  virtual std::string GetFullURL() const = 0;
  virtual std::string GetBody() const = 0;
  virtual http::Headers GetHeaders() const = 0;
  // How long one attempt may take; 0 leaves it to the fetcher.
  virtual Duration GetTimeout() const = 0;

  virtual int GetMaxRetries() const = 0;
  virtual RetryPolicy GetRetryPolicy() const = 0;
  virtual Duration GetMaxRetryDelay() const = 0;
  virtual bool DoScreenshot() const = 0;

  // Whether a fetched response counts as a success; by default a status of 200 to 299 does.
  virtual bool CheckResponse(const Response& response) const = 0;

  // For browser fetchers: drives `page`, which the fetcher owns and lends for this call only, and
  // gives the response. A failure is returned in Response::Error, or thrown; both fail the attempt.
  // The default loads GetFullURL and returns the page's HTML.
  virtual Response BrowserActions(const Context& context, BrowserPage& page) = 0;

  // Turns a successful response into data and child jobs. Throwing fails the attempt, which is
  // then retried like a failed fetch.
  virtual ProcessResult Process(const Context& context, Response& response) = 0;

  // Whether the data goes to the result writers.
  virtual bool UseInResults() const = 0;

  // The last response, kept by the loop for the job; empty before the job ran.
  virtual const Response& GetResponse() const = 0;
  // The loop calls it once after every attempt that it finished, failed or not, after
  // CheckResponse and Process (when the attempt got that far) and before the attempt is retried,
  // so that a job can tell its last failed attempt from the count. An attempt cut short because
  // the run ended is not handed over.
  virtual void SetResponse(Response response) = 0;
};

// The base record of every job. A concrete job derives from it and defines Process, and
// BrowserActions when it needs more than the page's HTML.
class Job : public IJob {
 public:
  // Carried in queue payloads.
  std::string ID;
  std::string ParentID;
  std::string Method = "GET";
  std::string Body;
  std::string URL;
  http::Headers Headers;
  std::vector<std::pair<std::string, std::string>> URLParams;  // added to the query, in order
  Duration Timeout{};
  int Priority = 0;
  int MaxRetries = 0;
  trawl::RetryPolicy RetryPolicy = trawl::RetryPolicy::Backoff;
  Duration MaxRetryDelay = 10s;
  bool TakeScreenshot = false;

  // Not carried. Absent, a status of 200 to 299 counts as success.
  std::function<bool(const trawl::Response&)> CheckResponseFunc;
  trawl::Response Response;

  std::string GetID() const override { return ID; }
  std::string GetParentID() const override { return ParentID; }
  int GetPriority() const override { return Priority; }
  std::string GetMethod() const override { return Method; }
  std::string GetFullURL() const override;
  std::string GetBody() const override { return Body; }
  http::Headers GetHeaders() const override { return Headers; }
  Duration GetTimeout() const override { return Timeout; }
  int GetMaxRetries() const override { return MaxRetries; }
  trawl::RetryPolicy GetRetryPolicy() const override { return RetryPolicy; }
  Duration GetMaxRetryDelay() const override { return MaxRetryDelay; }
  bool DoScreenshot() const override { return TakeScreenshot; }
  bool CheckResponse(const trawl::Response& response) const override;
  trawl::Response BrowserActions(const Context& context, BrowserPage& page) override;
  bool UseInResults() const override { return true; }
  const trawl::Response& GetResponse() const override { return Response; }
  void SetResponse(trawl::Response response) override { Response = std::move(response); }
};

// A job's result on its way to the writers.
struct Result {
  JobPtr Job;
  DataPtr Data;
};

}  // namespace qm::trawl
