/*
 * Checks scraping jobs and converts them to and from JSON. ToJSON and JobDataFromJSON are
 * counterparts that share their field names, while ToAPIJSON wraps the same data for display with
 * the proxies' passwords masked. Parsing does not validate: a caller has to run Validate on the
 * result.
 */
#include "engine/web/job.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>

#include "common/clock.h"
#include "common/text.h"
#include "engine/internal/jsonfields/jsonfields.h"

namespace qm::web {
namespace {

// An empty list is written as null, not as [].
json::Value listOrNull(const std::vector<std::string>& values) {
  return values.empty() ? json::Value() : json::Value(json::array_of(values));
}

}  // namespace

// Reports the first rule broken. Only zero counts as missing for depth and max time; negative
// values pass.
void JobData::Validate() const {
  if (Keywords.empty()) throw std::invalid_argument("missing keywords");
  if (Lang.empty()) throw std::invalid_argument("missing lang");
  if (Lang.size() != 2) throw std::invalid_argument("invalid lang");
  if (Depth == 0) throw std::invalid_argument("missing depth");
  if (MaxTime == Duration::zero()) throw std::invalid_argument("missing max time");
  if (FastMode && (Lat.empty() || Lon.empty()))
    throw std::invalid_argument("missing geo coordinates");
}

void Job::Validate() const {
  if (ID.empty()) throw std::invalid_argument("missing id");
  if (Name.empty()) throw std::invalid_argument("missing name");
  if (Status.empty()) throw std::invalid_argument("missing status");
  // A default WallTime stands for "not set", so that exact instant cannot be used as a date.
  if (Date == WallTime{}) throw std::invalid_argument("missing date");
  Data.Validate();
}

json::Object ToJSON(const JobData& data) {
  return {{"keywords", listOrNull(data.Keywords)},
          {"lang", data.Lang},
          {"zoom", data.Zoom},
          {"lat", data.Lat},
          {"lon", data.Lon},
          {"fast_mode", data.FastMode},
          {"radius", data.Radius},
          {"depth", data.Depth},
          {"email", data.Email},
          {"extra_reviews", data.ExtraReviews},
          {"max_time", data.MaxTime.count()},
          {"proxies", listOrNull(data.Proxies)}};
}

JobData JobDataFromJSON(const json::Value& value) {
  if (!value.is_object()) throw std::invalid_argument("the job's data must be an object");
  const jsonfields::Fields fields(value.get_object());
  JobData data;
  data.Keywords = fields.Texts("keywords");
  data.Lang = fields.Text("lang");
  data.Zoom = fields.Int("zoom");
  data.Lat = fields.Text("lat");
  data.Lon = fields.Text("lon");
  data.FastMode = fields.Flag("fast_mode");
  data.Radius = fields.Int("radius");
  data.Depth = fields.Int("depth");
  data.Email = fields.Flag("email");
  data.ExtraReviews = fields.Flag("extra_reviews");
  // The bare count in Duration's own unit, as ToJSON writes it; changing that unit would change
  // the meaning of data already written.
  data.MaxTime = Duration(fields.Integer("max_time"));
  data.Proxies = fields.Texts("proxies");
  return data;
}

std::string RFC3339(WallTime time) {
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  std::string text = format_utc(time, "%Y-%m-%dT%H:%M:%S");
  std::int64_t fraction = nanos % 1'000'000'000;
  // The remainder takes the sign of `nanos`: a quarter second before the epoch gives -250,000,000,
  // which becomes 750,000,000.
  if (fraction < 0) fraction += 1'000'000'000;
  if (fraction != 0) {
    // Padded to nine digits before the zeros are cut: 50,000,000 becomes "050000000" and then
    // ".05". The fraction is not zero here, so the loop stops at a digit.
    std::string digits = fmt::format("{:09}", fraction);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + "Z";
}

// Read by the text's shape, not as a URL: a password may hold what a URL reader stops at or
// refuses ("/", "#", "[" …), and a proxy may come without its scheme. Whatever stands between the
// login's first ":" and the last "@" is the password. A "://" is the scheme's end only after a
// scheme's letters: in "ann:pa://ss@host" it belongs to the password.
std::string MaskProxy(const std::string& proxy) {
  const std::size_t scheme = proxy.find("://");
  const bool schemed =
      scheme != std::string::npos && scheme > 0 && text::is_ascii_letter(proxy.front()) &&
      std::all_of(proxy.begin(), proxy.begin() + static_cast<std::ptrdiff_t>(scheme), [](char c) {
        return text::is_ascii_alnum(c) || c == '+' || c == '-' || c == '.';
      });
  const std::size_t start = schemed ? scheme + 3 : 0;
  // The last "@", so that a password containing one is masked whole.
  const std::size_t at = proxy.rfind('@');
  if (at == std::string::npos || at < start) return proxy;
  const std::size_t colon = proxy.find(':', start);
  // A first colon after the "@" belongs to the port, as in "ann@host:80": there is no password to
  // mask.
  if (colon == std::string::npos || colon > at) return proxy;
  return proxy.substr(0, colon) + ":xxxxx" + proxy.substr(at);
}

json::Object ToAPIJSON(const Job& job) {
  // A copy is masked, so the job itself keeps its passwords.
  JobData shown = job.Data;
  for (std::string& proxy : shown.Proxies) proxy = MaskProxy(proxy);
  return {{"ID", job.ID},
          {"Name", job.Name},
          {"Date", RFC3339(job.Date)},
          {"Status", job.Status},
          {"Data", ToJSON(shown)}};
}

}  // namespace qm::web
