#include "engine/web/service.h"

#include <charconv>
#include <cmath>
#include <map>

#include <fmt/core.h>

#include "common/csv.h"
#include "common/files.h"

namespace qm::web {
namespace {

// A decimal number as a float text may be written, a leading "+" included.
std::optional<double> number(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

json::Object ToJSON(const Place& place) {
  return {{"title", place.Title},
          {"address", place.Address},
          {"latitude", place.Latitude},
          {"longitude", place.Longitude},
          {"link", place.Link},
          {"category", place.Category},
          {"phone", place.Phone},
          {"website", place.Website},
          {"review_rating", place.ReviewRating}};
}

JobPage Service::ListJobs(const Context& context, int page, int limit) {
  const std::int64_t total = repo_->Count(context, {});
  if (limit <= 0) limit = 20;
  const std::int64_t pages = (total + limit - 1) / limit;
  JobPage result;
  result.Total = total;
  result.TotalPages = pages == 0 ? 1 : static_cast<int>(pages);
  if (page <= 0) page = 1;
  if (page > result.TotalPages) page = result.TotalPages;
  result.Jobs = repo_->Select(context, {"", limit, limit * (page - 1)});
  result.CurrentPage = page;
  result.HasPrev = page > 1;
  result.HasNext = page < result.TotalPages;
  result.PrevPage = page - 1;
  result.NextPage = page + 1;
  result.HasPages = pages > 1;
  return result;
}

std::filesystem::path Service::csvPath(const std::string& id) const {
  if (id.find('/') != std::string::npos || id.find('\\') != std::string::npos ||
      id.find("..") != std::string::npos) {
    throw std::invalid_argument("invalid file name");
  }
  return dataFolder_ / (id + ".csv");
}

std::filesystem::path Service::GetCSV(const std::string& id) const {
  const std::filesystem::path path = csvPath(id);
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    throw PlacesNotFound(fmt::format("csv file not found for job {}", id));
  }
  return path;
}

void Service::Delete(const Context& context, const std::string& id) {
  const std::filesystem::path path = csvPath(id);
  std::filesystem::remove(path);  // a job that never ran has no file, which is no error
  repo_->Delete(context, id);
}

std::vector<Place> Service::GetPlaces(const std::string& id) const {
  const std::filesystem::path path = csvPath(id);
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    throw PlacesNotFound(fmt::format("csv file not found for job {}: places not found", id));
  }
  // Any other failure to read it is an error of its own, not an empty map.
  return parsePlaces(files::read(path));
}

std::vector<Place> parsePlaces(std::string_view text) {
  csv::Reader reader(text);
  csv::Record record;
  std::vector<Place> places;
  if (!reader.next(record)) return places;
  std::map<std::string, std::size_t, std::less<>> columns;
  for (std::size_t i = 0; i < record.size(); ++i) columns[std::string(record[i])] = i;
  while (reader.next(record)) {
    const auto value = [&](std::string_view name) -> std::string {
      const auto found = columns.find(name);
      return found == columns.end() || found->second >= record.size()
                 ? std::string()
                 : std::string(record[found->second]);
    };
    const std::optional<double> latitude = number(value("latitude"));
    const std::optional<double> longitude = number(value("longitude"));
    if (!latitude || !longitude || *latitude < -90 || *latitude > 90 || *longitude < -180 ||
        *longitude > 180 || (*latitude == 0 && *longitude == 0)) {
      continue;
    }
    places.push_back({value("title"), value("address"), *latitude, *longitude, value("link"),
                      value("category"), value("phone"), value("website"),
                      number(value("review_rating")).value_or(0)});
  }
  return places;
}

}  // namespace qm::web
