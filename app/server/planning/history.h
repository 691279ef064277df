// What past jobs teach about run time and yield. A History reads the app database through its
// caller's connection at every call and keeps nothing; each figure falls back to a fixed value
// while the history is too thin. It only reads, takes no lock, and lets database errors through.
#pragma once

#include <optional>
#include <string_view>

#include "common/json.h"
#include "common/sqlite.h"

namespace qm::planning {

// Basis texts beyond those of the yield model.
inline constexpr std::string_view FROM_HISTORY = "history";
inline constexpr std::string_view FROM_NICHE = "niche";
inline constexpr std::string_view FROM_ALL = "all";

// Figures while there is no history.
inline constexpr double SEC_PER_ROW_C1 = 2.0;  // worker-seconds per raw row
inline constexpr double EMAIL_FACTOR = 15.0;   // slowdown when e-mail addresses are collected
inline constexpr double THROUGHPUT_R = 2.5;    // raw rows per second at unlimited concurrency
inline constexpr double THROUGHPUT_K = 1.6;
inline constexpr double AREA_SEC = 1.4;   // seconds per area search
inline constexpr double BIZ_SEC = 0.113;  // seconds per raw row
inline constexpr double SAT_K = 6.0;      // saturation constant of concurrency
inline constexpr double LEADS_PER_ROW = 0.9;
inline constexpr double BIZ_PER_AREA = 8.0;
inline constexpr double WEBSITE_SHARE = 0.74;
inline constexpr double EMAIL_SHARE = 0.14;
inline constexpr double MOBILE_SHARE = 0.6;

struct Figure {
  double value;
  std::string_view basis;
};

// Run seconds = (area_sec × areas + row_sec × rows) × (c + saturation) ÷ c at concurrency c.
struct TimeParams {
  double area_sec;
  double row_sec;
  double saturation;

  bool operator==(const TimeParams&) const = default;
};

struct MobileShare {
  std::optional<double> share;  // none without enough classified leads
  std::string_view basis;       // FROM_NICHE, FROM_ALL or empty
  std::int64_t sample;
};

// One finished job as the time model sees it.
struct TimedRun {
  double concurrency;
  double seconds;
  double areas;
  double rows;
};

// The shares that the lead filters multiply.
struct LeadShares {
  double website;
  double email;
};

// The share of leads that pass the chosen filters, from `shares`. Pure.
double filter_share(const LeadShares& shares, bool website, bool no_website, bool email);

// The least-squares fit of the time model over saturation constants 0, 0.5, … 10, scored by
// squared relative error (the smaller constant on a tie); nothing when no fit exists. Pure.
std::optional<TimeParams> fit_time_params(std::span<const TimedRun> runs);

class History {
 public:
  // `areas` is the area data (country → region → record); both must outlive the History.
  History(sqlite::Connection& con, const json::Object& areas) : con_(con), areas_(areas) {}

  // Run time and throughput
  Figure sec_per_row_c1(bool email);
  Figure rows_per_sec(int concurrency);
  TimeParams time_params();  // fitted to at least 8 finished area jobs

  // Yields and shares
  double biz_per_area();   // raw rows per finished area
  double leads_per_row();  // stored leads per raw row, at most 1
  double rows_per_area(int depth);
  double website_share();
  double email_share();
  MobileShare mobile_share(std::string_view niche_key, std::string_view country);
  double filter_share(bool website, bool no_website, bool email);
  // The niche's density, calibrated by what its covered areas brought once 10 are covered.
  Figure density(std::string_view niche_key, std::string_view country);

 private:
  sqlite::Connection& con_;
  const json::Object& areas_;
};

}  // namespace qm::planning
