// Labels, the plan that says for each label of a job or a niche whether its leads stay visible,
// and the rule that decides for one lead. Pure functions: nothing is stored, and any thread may
// call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace qm::labels {

// A map from label key to T that keeps its keys in the order in which they were first met.
template <class T>
class ByLabel {
 public:
  struct Entry {
    std::string key;
    T value;
  };

  // The value under `key`, made as T{} when the key is new.
  T& operator[](std::string_view key) {
    if (const auto found = index_.find(key); found != index_.end()) {
      return entries_[found->second].value;
    }
    index_.emplace(std::string(key), entries_.size());
    return entries_.emplace_back(Entry{std::string(key), T{}}).value;
  }

  // Null when the key is not held.
  const T* find(std::string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].value;
  }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  text::Map<std::size_t> index_;
};

// The number of leads under each label.
using LabelCounts = ByLabel<std::int64_t>;

// The user's stored choices of a niche: true keeps the label's leads, false sets them aside.
using LabelChoices = text::Map<bool>;

// Why a label's leads are kept or set aside.
enum class Why {
  you,        // the user's choice, which nothing overrides
  yours,      // the label belongs to the niche, or is the empty key, while hiding is automatic
  off,        // automatic hiding is off and the user made no choice
  automatic,  // hidden: the niche has a core of its own labels, and this is not one of them
  basic,      // the niche has no core, and the basic relevance test decides
};

// The text sent for a reason: "you", "yours", "off", "auto" or "basic".
std::string_view why_text(Why why);

struct Verdict {
  bool keep = true;
  Why why = Why::off;

  bool operator==(const Verdict&) const = default;
};

using LabelPlan = ByLabel<Verdict>;

// The label key of a category: lower case (accents kept), white space collapsed; a parenthesised
// tail stays. An absent or blank category has the empty key.
std::string label_key(std::string_view label);

// Whether the category belongs to the niche: by its words, or, for a niche of a trade, by the
// trade's category patterns. The empty label never does.
bool label_is_yours(std::string_view niche_key, std::string_view label);

// One verdict for every key of `counts`, in its order. A stored choice wins; with `auto_hide`
// off every other label is kept ("off"); otherwise the niche's own labels and the empty key are
// kept ("yours"), and the rest are hidden when the niche has a core (a trade, or its own labels
// hold at least LABEL_CORE_SHARE of the leads with a category), else judged by the basic test.
// Choices of keys that `counts` lacks are ignored.
LabelPlan label_plan(std::string_view niche_key, const LabelCounts& counts,
                     const LabelChoices& choices, bool auto_hide);

// Whether one lead stays visible: its label's verdict, except that a lead of a label hidden
// automatically ("auto" or "basic") is rescued when its company name fits the niche. A label
// that the plan lacks is kept. `label` is the lead's category as stored.
bool lead_kept(const LabelPlan& plan, std::string_view niche_key, std::string_view label,
               std::string_view company);

// `lead_kept` for the many leads of one plan: what a category decides alone is worked out once
// for each category text, and only the leads whose company name can still change the answer are
// judged one by one. It refers to `plan`, which must outlive it. For one thread.
class KeepRule {
 public:
  KeepRule(const LabelPlan& plan, std::string_view niche_key);

  bool kept(std::string_view label, std::string_view company);

 private:
  enum class Stage { keep, hide, by_name };

  Stage stage(std::string_view label);

  const LabelPlan& plan_;
  std::string niche_key_;
  bool trade_ = false;  // the niche belongs to a trade
  text::Map<Stage> stages_;
};

}  // namespace qm::labels
