#include "engine/web/job.h"

#include <chrono>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>

#include "common/clock.h"
#include "common/text.h"
#include "common/url.h"

namespace qm::web {
namespace {

const json::Value& member(const json::Object& object, std::string_view key) {
  static const json::Value NONE;
  for (const auto& item : object) {
    if (text::equals_ignoring_case(item.key(), key)) return item.value();
  }
  return NONE;
}

std::vector<std::string> texts(const json::Object& object, std::string_view key) {
  std::vector<std::string> values;
  const json::Value& value = member(object, key);
  if (value.is_null()) return values;
  if (!value.is_array())
    throw std::invalid_argument(fmt::format("{} must be a list of texts", key));
  for (const json::Value& element : value.get_array()) {
    if (!element.is_string())
      throw std::invalid_argument(fmt::format("{} must be a list of texts", key));
    values.emplace_back(element.get_string());
  }
  return values;
}

std::string textOf(const json::Object& object, std::string_view key) {
  const json::Value& value = member(object, key);
  if (value.is_null()) return {};
  if (!value.is_string()) throw std::invalid_argument(fmt::format("{} must be a text", key));
  return std::string(value.get_string());
}

std::int64_t integerOf(const json::Object& object, std::string_view key) {
  const json::Value& value = member(object, key);
  if (value.is_null()) return 0;
  if (value.is_int64()) return value.get_int64();
  throw std::invalid_argument(fmt::format("{} must be a whole number", key));
}

int intOf(const json::Object& object, std::string_view key) {
  const std::int64_t value = integerOf(object, key);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw std::invalid_argument(fmt::format("{} is out of range", key));
  }
  return static_cast<int>(value);
}

bool flagOf(const json::Object& object, std::string_view key) {
  const json::Value& value = member(object, key);
  if (value.is_null()) return false;
  if (!value.is_bool()) throw std::invalid_argument(fmt::format("{} must be true or false", key));
  return value.get_bool();
}

json::Value listOrNull(const std::vector<std::string>& values) {
  return values.empty() ? json::Value() : json::Value(json::array_of(values));
}

}  // namespace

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
  const json::Object& object = value.get_object();
  JobData data;
  data.Keywords = texts(object, "keywords");
  data.Lang = textOf(object, "lang");
  data.Zoom = intOf(object, "zoom");
  data.Lat = textOf(object, "lat");
  data.Lon = textOf(object, "lon");
  data.FastMode = flagOf(object, "fast_mode");
  data.Radius = intOf(object, "radius");
  data.Depth = intOf(object, "depth");
  data.Email = flagOf(object, "email");
  data.ExtraReviews = flagOf(object, "extra_reviews");
  data.MaxTime = Duration(integerOf(object, "max_time"));
  data.Proxies = texts(object, "proxies");
  return data;
}

std::string RFC3339(WallTime time) {
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  std::string text = format_utc(time, "%Y-%m-%dT%H:%M:%S");
  std::int64_t fraction = nanos % 1'000'000'000;
  if (fraction < 0) fraction += 1'000'000'000;
  if (fraction != 0) {
    std::string digits = fmt::format("{:09}", fraction);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + "Z";
}

std::string MaskProxy(const std::string& proxy) {
  std::optional<url::Parts> parts = url::split(proxy);
  if (!parts) return proxy;
  const std::size_t at = parts->authority.rfind('@');
  if (at == std::string::npos) return proxy;
  const std::string login = parts->authority.substr(0, at);
  const std::size_t colon = login.find(':');
  if (colon == std::string::npos) return proxy;
  parts->authority = login.substr(0, colon) + ":xxxxx" + parts->authority.substr(at);
  return url::join(*parts);
}

json::Object ToAPIJSON(const Job& job) {
  JobData shown = job.Data;
  for (std::string& proxy : shown.Proxies) proxy = MaskProxy(proxy);
  return {{"ID", job.ID},
          {"Name", job.Name},
          {"Date", RFC3339(job.Date)},
          {"Status", job.Status},
          {"Data", ToJSON(shown)}};
}

}  // namespace qm::web
