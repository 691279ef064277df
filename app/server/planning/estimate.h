// What a search will bring before a job exists: leads, areas and run time, what the selection
// holds at most, how each filter changes that, fixed lead amounts, and the mobile numbers among
// the leads. Only reads, through the caller's connection, and takes no lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/server/planning/area_plan.h"
#include "app/server/planning/history.h"
#include "app/server/planning/search.h"
#include "common/json.h"
#include "common/sqlite.h"

namespace qm::planning {

// The lead amounts shown beside the request's own, before the maximum.
inline constexpr std::array<std::int64_t, 4> AMOUNT_VARIANTS = {1000, 2000, 5000, 10000};

struct YieldPlan {
  std::int64_t areas;  // further areas to search
  double leads;
  double available;  // what all the remaining areas yield

  bool operator==(const YieldPlan&) const = default;
};

// How many of `remaining` further areas, after `done` of `a_total`, the yield curve needs for
// `amount` of `t_total` leads: the least count that reaches it, at least 1; all of them, with
// what they hold, for no amount or one beyond reach. Zeros when nothing is left to find.
YieldPlan yield_plan(double t_total, std::int64_t a_total, std::int64_t done,
                     std::int64_t remaining, double gamma, std::optional<double> amount);

struct SelectionTotal {
  double total;    // businesses expected in the selected regions
  double density;  // per 100,000 people
  std::string_view basis;
};

SelectionTotal selection_total(History& h, const json::Object& areas, const SearchRequest& req);

// One variant of the search: its run time and what it yields.
struct Variant {
  std::int64_t eta_s = 0;
  std::int64_t leads = 0;
  std::int64_t areas = 0;
  double per_area = 0;  // 0 when no area is searched
  std::int64_t available = 0;
  std::int64_t total = 0;
  // Only the main and the amount variants carry these.
  std::optional<std::int64_t> sms;         // mobile numbers expected among the leads
  std::optional<std::int64_t> validate_s;  // seconds the phone validation takes

  bool operator==(const Variant&) const = default;
};

// What every variant of one estimate shares.
struct RunModel {
  double total;  // businesses of the whole selection
  std::int64_t a_total;
  std::int64_t done;
  std::int64_t remaining;
  double gamma;
  double leads_per_row;  // adjusted for depth, at most 1
  TimeParams time;
  int concurrency;  // at least 1
  bool phone;       // the phone filter
};

// The figures of a variant whose filters keep `share` of the businesses (before the phone
// filter's part) and whose yield is `plan`.
Variant variant_of(const RunModel& model, double share, bool email, const YieldPlan& plan);

// The variant for these filters and this amount.
Variant run_variant(const RunModel& model, double share, bool email,
                    std::optional<std::int64_t> amount);

struct Estimate {
  std::int64_t regions = 0;
  std::int64_t codes_total = 0;
  std::int64_t codes_done = 0;
  std::int64_t areas_total = 0;
  std::int64_t areas_remaining = 0;
  double pct_done = 0;  // one decimal
  std::string_view basis;
  double density = 0;  // one decimal
  std::int64_t existing_leads = 0;
  double rows_per_area = 0;  // one decimal
  Variant main;
  Variant website;  // each with that one filter switched
  Variant no_website;
  Variant email;
  std::array<Variant, AMOUNT_VARIANTS.size()> amounts;
  Variant max;
  bool validate = false;
  std::optional<double> mobile_share;  // three decimals
  std::string_view mobile_basis;
  std::int64_t mobile_sample = 0;
};

// The estimate of `req` and its `plan`; `areas` is the area data. Throws sqlite::DatabaseError.
Estimate estimate(sqlite::Connection& con, const json::Object& areas, const SearchRequest& req,
                  const Plan& plan);

// The estimate as the preview answers it.
json::Object to_json(const Estimate& estimate);

}  // namespace qm::planning
