/*
 * Turns the lead counts of a niche's labels into one verdict for each label, then a verdict into
 * an answer for a single lead. `label_plan` first finds the niche's own labels with
 * `label_is_yours`, since whether they form a core decides how the other labels are judged.
 * `KeepRule` reads the finished plan and looks at the company name only where the verdict leaves
 * room for a rescue.
 */
#include "app/server/labels/plan.h"

#include <algorithm>

#include "app/server/labels/matching.h"
#include "app/server/labels/relevance.h"
#include "app/server/labels/tables.h"

namespace qm::labels {

std::string_view why_text(Why why) {
  switch (why) {
    case Why::you:
      return "you";
    case Why::yours:
      return "yours";
    case Why::off:
      return "off";
    case Why::automatic:
      return "auto";
    case Why::basic:
      return "basic";
  }
  return "off";
}

std::string label_key(std::string_view label) { return text::collapse_spaces(text::lower(label)); }

bool label_is_yours(std::string_view niche_key, std::string_view label) {
  // The parenthesised tail goes before the comparison, so "plumber (residential)" is judged as
  // "plumber", though `label_key` keeps them as two labels.
  const std::string cat = fold_category(label);
  if (cat.empty()) return false;
  if (cat_is_niche(niche_key, cat) || shares_word(niche_key, cat) ||
      niche_matches_category(niche_key, cat)) {
    return true;
  }
  return !niche_trades(niche_key).empty() && !is_unrelated(label, niche_key);
}

LabelPlan label_plan(std::string_view niche_key, const LabelCounts& counts,
                     const LabelChoices& choices, bool auto_hide) {
  const bool known = !niche_trades(niche_key).empty();
  text::Set yours;
  std::int64_t total = 0;
  std::int64_t own = 0;
  for (const auto& [key, n] : counts) {
    // Leads without a category count neither for nor against a core.
    if (key.empty()) continue;
    total += n;
    if (label_is_yours(niche_key, key)) {
      yours.insert(key);
      own += n;
    }
  }
  const bool core =
      known || (total > 0 && static_cast<double>(own) >=
                                 std::max(1.0, LABEL_CORE_SHARE * static_cast<double>(total)));

  LabelPlan plan;
  for (const auto& [key, n] : counts) {
    Verdict& verdict = plan[key];
    // The order of these branches is the order of precedence: a choice beats the switch, and the
    // switch beats all automatic judgement.
    if (const auto choice = choices.find(key); choice != choices.end()) {
      verdict = {choice->second, Why::you};
    } else if (!auto_hide || key.empty()) {
      verdict = {true, auto_hide ? Why::yours : Why::off};
    } else if (yours.contains(key)) {
      verdict = {true, Why::yours};
    } else if (core) {
      verdict = {false, Why::automatic};
    } else {
      verdict = {!is_unrelated_basic(key, niche_key), Why::basic};
    }
  }
  return plan;
}

KeepRule::KeepRule(const LabelPlan& plan, std::string_view niche_key)
    : plan_(plan), niche_key_(niche_key), trade_(!niche_trades(niche_key).empty()) {}

KeepRule::Stage KeepRule::stage(std::string_view label) {
  // Found by the category text as stored, so two spellings of one label get an entry each, with
  // the same stage.
  if (const auto found = stages_.find(label); found != stages_.end()) return found->second;
  const std::string key = label_key(label);
  const Verdict* verdict = plan_.find(key);
  Stage stage = Stage::by_name;
  if (verdict == nullptr || verdict->keep) {
    stage = Stage::keep;
  } else if (verdict->why == Why::you) {
    stage = Stage::hide;
  } else if (!trade_ && (NO_RESCUE.found_in(key) || key.ends_with(" restaurant"))) {
    // No company name rescues these.
    stage = Stage::hide;
  }
  stages_.emplace(label, stage);
  return stage;
}

bool KeepRule::kept(std::string_view label, std::string_view company) {
  switch (stage(label)) {
    case Stage::keep:
      return true;
    case Stage::hide:
      return false;
    case Stage::by_name:
      break;
  }
  if (trade_) return !is_unrelated(label, niche_key_, company);
  return name_fits_niche(company, niche_key_);
}

// Builds a new rule for each call, so nothing is remembered between leads.
bool lead_kept(const LabelPlan& plan, std::string_view niche_key, std::string_view label,
               std::string_view company) {
  return KeepRule(plan, niche_key).kept(label, company);
}

}  // namespace qm::labels
