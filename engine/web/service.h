// The web mode's job service: the store, a page of the job list, and each job's results file
// <data folder>/<job id>.csv with the places that the map view reads from it.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/web/job.h"

namespace qm::web {

struct JobPage {
  std::vector<Job> Jobs;
  int CurrentPage = 1;
  int TotalPages = 1;
  std::int64_t Total = 0;
  bool HasPrev = false;
  bool HasNext = false;
  int PrevPage = 0;
  int NextPage = 2;
  bool HasPages = false;
};

struct Place {
  std::string Title;
  std::string Address;
  double Latitude = 0;
  double Longitude = 0;
  std::string Link;
  std::string Category;
  std::string Phone;
  std::string Website;
  double ReviewRating = 0;
};

json::Object ToJSON(const Place& place);

// No results file for the job.
class PlacesNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Service {
 public:
  Service(std::shared_ptr<JobRepository> repo, std::filesystem::path dataFolder)
      : repo_(std::move(repo)), dataFolder_(std::move(dataFolder)) {}

  void Create(const Context& context, const Job& job) { repo_->Create(context, job); }
  Job Get(const Context& context, const std::string& id) { return repo_->Get(context, id); }
  void Update(const Context& context, const Job& job) { repo_->Update(context, job); }
  std::vector<Job> All(const Context& context) { return repo_->Select(context, {}); }
  // The newest pending job, if any.
  std::vector<Job> SelectPending(const Context& context) {
    return repo_->Select(context, {StatusPending, 1, 0});
  }
  std::vector<Job> SelectByStatus(const Context& context, const std::string& status) {
    return repo_->Select(context, {status, 0, 0});
  }
  // Page numbers are clamped to 1 … the number of pages; a limit of 0 or less is 20.
  JobPage ListJobs(const Context& context, int page, int limit);
  // Removes the results file, then the job.
  void Delete(const Context& context, const std::string& id);

  // Throws std::invalid_argument "invalid file name" for an id with "/", "\" or "..".
  std::filesystem::path csvPath(const std::string& id) const;
  // Throws PlacesNotFound "csv file not found for job <id>" when it does not exist.
  std::filesystem::path GetCSV(const std::string& id) const;
  // The places with usable coordinates, in file order.
  std::vector<Place> GetPlaces(const std::string& id) const;

  const std::filesystem::path& DataFolder() const { return dataFolder_; }

 private:
  std::shared_ptr<JobRepository> repo_;
  std::filesystem::path dataFolder_;
};

// Throws csv::MalformedRecord for a CSV that cannot be read.
std::vector<Place> parsePlaces(std::string_view csv);

}  // namespace qm::web
