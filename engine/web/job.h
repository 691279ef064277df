// The web mode's job: a named scrape with its parameters, and its status as the worker moves it:
// "pending" → "working" → "ok" or "failed".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/duration.h"
#include "common/json.h"

namespace qm::web {

inline const std::string StatusPending = "pending";
inline const std::string StatusWorking = "working";
inline const std::string StatusOK = "ok";
inline const std::string StatusFailed = "failed";

struct JobData {
  std::vector<std::string> Keywords;
  std::string Lang;
  int Zoom = 0;
  std::string Lat;
  std::string Lon;
  bool FastMode = false;
  int Radius = 0;
  int Depth = 0;
  bool Email = false;
  bool ExtraReviews = false;
  Duration MaxTime{};
  std::vector<std::string> Proxies;

  // Throws std::invalid_argument with the first failed check's message.
  void Validate() const;
};

struct Job {
  std::string ID;
  std::string Name;
  WallTime Date{};
  std::string Status;
  JobData Data;

  void Validate() const;
};

// {"keywords", …, "proxies"}: a compact object in field order, MaxTime in nanoseconds.
json::Object ToJSON(const JobData& data);
// Keys matched without regard to case; unknown keys ignored. Throws std::invalid_argument.
JobData JobDataFromJSON(const json::Value& value);
// {"ID", "Name", "Date" (RFC 3339, UTC), "Status", "Data"}; passwords of proxy URLs masked.
json::Object ToAPIJSON(const Job& job);

// RFC 3339 in UTC, with a fraction of a second only when there is one.
std::string RFC3339(WallTime time);
// The proxy URL with its password, if any, replaced by "xxxxx".
std::string MaskProxy(const std::string& proxy);

struct SelectParams {
  std::string Status;  // empty: every status
  int Limit = 0;       // 0 or less: no limit
  int Offset = 0;
};

// The job store. Any thread may use it.
class JobRepository {
 public:
  virtual ~JobRepository() = default;
  virtual void Create(const Context& context, const Job& job) = 0;
  virtual void Delete(const Context& context, const std::string& id) = 0;
  // Throws NotFound when no job has the id.
  virtual Job Get(const Context& context, const std::string& id) = 0;
  virtual std::vector<Job> Select(const Context& context, const SelectParams& params) = 0;
  virtual void Update(const Context& context, const Job& job) = 0;
  // Jobs of the status (all when it is empty).
  virtual std::int64_t Count(const Context& context, const SelectParams& params) = 0;
};

class NotFound : public std::runtime_error {
 public:
  NotFound() : std::runtime_error("sql: no rows in result set") {}
};

}  // namespace qm::web
