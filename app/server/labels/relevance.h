// Whether a business found by a job falls outside the niche that the job searched.
#pragma once

#include <string_view>

namespace qm::labels {

// True: the business's category, and where needed its company name, is unrelated to the niche,
// so that its lead is to be set aside. When the niche belongs to home-service trades, their
// patterns decide, and a company name that reads like the trade rescues a business filed under a
// foreign category, except under categories of eating, lodging, health care, cars and the like.
// Otherwise `is_unrelated_basic` decides. An empty category is never unrelated; an empty company
// name rescues nothing. A pure function: any thread may call it.
bool is_unrelated(std::string_view category, std::string_view niche_key,
                  std::string_view company = {});

}  // namespace qm::labels
