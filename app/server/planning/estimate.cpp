/*
 * Predicts what a search will yield and how long it will run. estimate reads the history once into
 * a RunModel and the lead shares, then runs that model for the request, for each switched filter
 * and for each lead amount. In run_variant, yield_plan finds the number of areas on the yield
 * curve and variant_of turns areas and leads into time and rounded figures. Mobile figures are
 * added afterwards to the main and amount variants, and to_json lays the result out in a fixed
 * order of keys.
 */
#include "app/server/planning/estimate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/server/core/helpers.h"
#include "app/server/planning/yield_model.h"
#include "common/number.h"

namespace qm::planning {
namespace {

std::int64_t count(std::size_t size) { return static_cast<std::int64_t>(size); }

std::int64_t existing_leads(sqlite::Connection& con, const SearchRequest& req) {
  if (req.key.empty() || req.regions.empty()) return 0;
  // Leads of the US carry their state; those of the other countries their region. The niche's
  // jobs come first, so that only their leads are read.
  const std::string column = req.country == "US" ? "l.state" : "l.region";
  sqlite::Values parameters = {req.key};
  parameters.insert(parameters.end(), req.regions.begin(), req.regions.end());
  // SQLite does not reorder the tables of a CROSS JOIN, which is what keeps jobs as the outer
  // table. The key is bound first and the regions after it, in the order of the question marks.
  return con
      .scalar(
          "SELECT COUNT(*) FROM jobs j CROSS JOIN leads l ON l.job_id=j.id WHERE j.niche_key=? "
          "AND " +
              column + " IN (" + sqlite::placeholders(req.regions.size()) + ")",
          parameters)
      .integer();
}

json::Object variant_json(const Variant& variant) {
  json::Object out{
      {"eta_s", variant.eta_s},
      {"leads", variant.leads},
      {"areas", variant.areas},
  };
  // An integer 0 is stored here, so that the JSON text reads 0 and not a floating-point zero.
  if (variant.areas == 0) {
    out["per_area"] = 0;
  } else {
    out["per_area"] = variant.per_area;
  }
  out["available"] = variant.available;
  out["total"] = variant.total;
  // validate_s decides whether both phone keys appear. A variant that has it but no sms writes sms
  // as null; one without it writes neither key.
  if (variant.validate_s) {
    out["sms"] = json::or_null(variant.sms);
    out["validate_s"] = *variant.validate_s;
  }
  return out;
}

}  // namespace

YieldPlan yield_plan(double t_total, std::int64_t a_total, std::int64_t done,
                     std::int64_t remaining, double gamma, std::optional<double> amount) {
  // Also keeps a_total and t_total, both divisors below, away from zero.
  if (a_total <= 0 || remaining <= 0 || t_total <= 0) return {0, 0.0, 0.0};
  const double start = curve(t_total, a_total, gamma, static_cast<double>(done));
  const double available =
      curve(t_total, a_total, gamma, static_cast<double>(done + remaining)) - start;
  // An amount of 0 means no amount. Past this line the amount is below what is available, so the
  // logarithm below gets a positive argument.
  if (!amount || *amount == 0 || *amount >= available) return {remaining, available, available};
  const double a = static_cast<double>(a_total);
  // Solves the yield curve for the number of further areas. With 1000 leads in 100 areas, none
  // done, gamma 2.5 and an amount of 500, left is 1 - 0.5 * 0.918 = 0.541, k is -40 * ln(0.541) =
  // 24.6, and 25 areas are needed.
  const double left =
      std::exp(-gamma * static_cast<double>(done) / a) - *amount * (1 - std::exp(-gamma)) / t_total;
  const double k = -(a / gamma) * std::log(left) - static_cast<double>(done);
  const auto areas = static_cast<std::int64_t>(std::ceil(k));
  // The bounds absorb rounding in k, which could otherwise give one area more than remain, or
  // none.
  return {std::max<std::int64_t>(1, std::min(remaining, areas)), *amount, available};
}

// One density, looked up for the niche and country, serves all the regions, so the basis reported
// holds for the whole sum.
SelectionTotal selection_total(History& h, const json::Object& areas, const SearchRequest& req) {
  const Figure density = h.density(req.key, req.country);
  double total = 0;
  for (const std::string& region : req.regions) {
    total += region_total(areas, req.country, region, density.value);
  }
  return {total, density.value, density.basis};
}

Variant variant_of(const RunModel& model, double share, bool email, const YieldPlan& plan) {
  // Works back from leads to the rows that must be read: 90 leads at a share of 0.5 and 0.9 leads
  // a row take 200 rows. The lower bounds keep a tiny share or ratio from dividing by zero.
  const double businesses =
      plan.leads / std::max(0.01, share) / std::max(0.05, model.leads_per_row);
  const double factor = email ? EMAIL_FACTOR : 1.0;
  // The work is multiplied by (concurrency + saturation) / concurrency, the division coming two
  // statements later. With a saturation of 6 that is 2.5 at concurrency 4 and 1.6 at 10, so more
  // workers help less and less.
  const double seconds = (static_cast<double>(plan.areas) * model.time.area_sec +
                          businesses * model.time.row_sec * factor) *
                         (model.concurrency + model.time.saturation);
  Variant variant;
  variant.eta_s = number::truncate(seconds / model.concurrency);
  variant.leads = number::round(plan.leads);
  variant.areas = plan.areas;
  variant.per_area = plan.areas == 0 ? 0 : plan.leads / static_cast<double>(plan.areas);
  variant.available = number::round(plan.available);
  // The total covers the whole selection, whatever is done already and whatever amount is asked
  // for.
  variant.total = number::round(model.total * share);
  return variant;
}

Variant run_variant(const RunModel& model, double share, bool email,
                    std::optional<std::int64_t> amount) {
  // Without the phone filter a few businesses more pass.
  const double kept = share * (model.phone ? 1.0 : 1.02);
  const std::optional<double> wanted =
      amount ? std::optional<double>(static_cast<double>(*amount)) : std::nullopt;
  // The same kept share scales the total here and is divided out again in variant_of. A narrower
  // filter therefore lowers the leads of a full run, but not the rows it has to read.
  const YieldPlan plan = yield_plan(model.total * kept, model.a_total, model.done, model.remaining,
                                    model.gamma, wanted);
  return variant_of(model, kept, email, plan);
}

Estimate estimate(sqlite::Connection& con, const json::Object& areas, const SearchRequest& req,
                  const Plan& plan) {
  History h(con, areas);
  const SelectionTotal selection = selection_total(h, areas, req);
  // A re-scrape starts the curve at 0 done, because the plan's list then holds the covered areas
  // again; counting them as done too would place them twice on the curve.
  const RunModel model{
      .total = selection.total,
      .a_total = plan.areas_total,
      .done = req.rescrape ? 0 : plan.areas_done,
      .remaining = count(plan.todo.size()),
      .gamma = yield_gamma(req.country),
      .leads_per_row = std::min(1.0, h.leads_per_row() * depth_eff(req.depth)),
      .time = h.time_params(),
      .concurrency = req.concurrency,
      .phone = req.phone,
  };
  // Every variant switches the website and the e-mail filter on or off, so both shares are
  // needed; read once, the nine variants agree even while an import commits.
  const LeadShares shares{h.website_share(), h.email_share()};
  const auto run = [&](bool website, bool no_website, bool email,
                       std::optional<std::int64_t> amount) {
    // The e-mail flag acts twice: it narrows the share of leads kept and makes each row slower to
    // process.
    return run_variant(model, filter_share(shares, website, no_website, email), email, amount);
  };

  Estimate out;
  out.regions = count(req.regions.size());
  out.codes_total = plan.codes_total;
  out.codes_done = plan.codes_done;
  out.areas_total = plan.areas_total;
  out.areas_remaining = model.remaining;
  out.pct_done = plan.codes_total == 0
                     ? 0
                     : number::round(100.0 * static_cast<double>(plan.codes_done) /
                                         static_cast<double>(plan.codes_total),
                                     1);
  out.basis = selection.basis;
  out.density = number::round(selection.density, 1);
  out.rows_per_area = number::round(h.rows_per_area(req.depth), 1);
  out.main = run(req.website, req.no_website, req.email, req.amount);
  // The two website filters exclude each other, so switching one on turns the other off. If the
  // request has no_website set, this variant asks for website alone.
  out.website = run(!req.website, false, req.email, req.amount);
  out.no_website = run(false, !req.no_website, req.email, req.amount);
  out.email = run(req.website, req.no_website, !req.email, req.amount);
  for (std::size_t i = 0; i < AMOUNT_VARIANTS.size(); ++i) {
    out.amounts[i] = run(req.website, req.no_website, req.email, AMOUNT_VARIANTS[i]);
  }
  out.max = run(req.website, req.no_website, req.email, std::nullopt);

  MobileShare mobile = h.mobile_share(req.key, req.country);
  // Other countries have no default: without a share from the history their sms stays empty.
  if (!mobile.share && (req.country == "US" || req.country == "CA")) {
    mobile.share = MOBILE_SHARE;
    mobile.basis = FROM_DEFAULT;
  }
  const auto add_phones = [&](Variant& variant) {
    if (mobile.share && req.validate) {
      variant.sms = number::round(static_cast<double>(variant.leads) * *mobile.share);
    }
    // Set even when validation is off, as 0, since its presence makes variant_json write the phone
    // keys. The three impact variants are left out below and so lack those keys.
    variant.validate_s = req.validate ? variant.leads / core::VALIDATE_RATE : 0;
  };
  add_phones(out.main);
  for (Variant& variant : out.amounts) add_phones(variant);
  add_phones(out.max);

  out.existing_leads = existing_leads(con, req);
  out.validate = req.validate;
  // Rounded only here, after the sms counts were taken from the full share.
  if (mobile.share) out.mobile_share = number::round(*mobile.share, 3);
  out.mobile_basis = mobile.basis;
  out.mobile_sample = mobile.sample;
  return out;
}

json::Object to_json(const Estimate& estimate) {
  json::Object out{
      {"regions", estimate.regions},
      {"codes_total", estimate.codes_total},
      {"codes_done", estimate.codes_done},
      {"areas_total", estimate.areas_total},
      {"areas_remaining", estimate.areas_remaining},
  };
  if (estimate.codes_total == 0) {
    out["pct_done"] = 0;
  } else {
    out["pct_done"] = estimate.pct_done;
  }
  out["basis"] = estimate.basis;
  out["density"] = estimate.density;
  out["existing_leads"] = estimate.existing_leads;
  out["rows_per_area"] = estimate.rows_per_area;
  // The main variant's members go straight into the top level, between rows_per_area and impact;
  // the other variants are nested under their own keys.
  for (const auto& [key, value] : variant_json(estimate.main)) out[key] = value;
  out["impact"] = json::Object{
      {"website", variant_json(estimate.website)},
      {"no_website", variant_json(estimate.no_website)},
      {"email", variant_json(estimate.email)},
  };
  json::Object amounts;
  for (std::size_t i = 0; i < AMOUNT_VARIANTS.size(); ++i) {
    amounts[std::to_string(AMOUNT_VARIANTS[i])] = variant_json(estimate.amounts[i]);
  }
  amounts["max"] = variant_json(estimate.max);
  out["amounts"] = std::move(amounts);
  out["validate"] = estimate.validate;
  out["mobile_share"] = json::or_null(estimate.mobile_share);
  out["mobile_basis"] = estimate.mobile_basis;
  out["mobile_sample"] = estimate.mobile_sample;
  return out;
}

}  // namespace qm::planning
