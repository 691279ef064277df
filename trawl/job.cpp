#include "trawl/job.h"

#include "common/url.h"
#include "trawl/browser.h"

namespace qm::trawl {

std::string Job::GetFullURL() const {
  if (URLParams.empty()) return URL;
  url::Parameters parameters;
  for (const auto& [name, value] : URLParams) parameters.push_back({name, value});
  const std::string query = url::write_query(parameters);
  // The parameters go before a fragment, after any query that the URL has.
  const std::size_t hash = URL.find('#');
  std::string base = URL.substr(0, hash);
  base += base.find('?') == std::string::npos ? '?' : '&';
  base += query;
  if (hash != std::string::npos) base += URL.substr(hash);
  return base;
}

bool Job::CheckResponse(const trawl::Response& response) const {
  if (CheckResponseFunc) return CheckResponseFunc(response);
  return response.StatusCode >= 200 && response.StatusCode <= 299;
}

trawl::Response Job::BrowserActions(const Context& context, BrowserPage& page) {
  trawl::Response response;
  const Duration timeout = Timeout > Duration::zero() ? Timeout : Duration(30s);
  try {
    const PageResponse loaded = page.Goto(context, GetFullURL(), timeout);
    response.StatusCode = loaded.Status;
    response.URL = loaded.URL;
    response.Body = page.Content(context, timeout);
  } catch (const std::exception&) {
    context.throw_if_done();
    response.Error = std::current_exception();
  }
  return response;
}

void ForEachRecord(const DataPtr& data, const std::function<void(const ResultData&)>& visit) {
  if (!data) return;
  if (const auto* list = dynamic_cast<const RecordList*>(data.get())) {
    for (const DataPtr& record : list->Records) ForEachRecord(record, visit);
    return;
  }
  visit(*data);
}

}  // namespace qm::trawl
