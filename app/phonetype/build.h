// Building the number database from the three downloaded reports.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/phonetype/store.h"
#include "common/context.h"

namespace qm::phonetype {

// The data-format tag of a complete build; data without it counts as never synced.
inline constexpr std::string_view SOURCE_TAG = "numbers-2";

// Fewer stored records than this mean a report was cut or changed its columns.
inline constexpr std::int64_t MIN_RECORDS = 100'000;

struct BuildResult {
  std::int64_t records = 0;  // rows of `blocks`
  int npas = 0;              // area codes of the United States and Canada
};

// Called with the percentage done and the step's text: "building <report>" at 40, 55 and 70,
// "indexing" at 88 and "done" at 100.
using Progress = std::function<void(int percent, const std::string& step)>;

// Replaces the blocks, the area codes and the facts of the last sync with what `archives` (the
// bytes of each of SOURCES by name) hold. The records are first written to a file of their own
// and then take the old ones' place in one transaction, so that lookups meanwhile keep answering
// from the old data, and a failure, a cut download or a killed process leaves it in place.
// Throws the failure of any step, or the cause of `context` when it ends first.
BuildResult build(Store& store, const std::map<std::string, std::string, std::less<>>& archives,
                  const Progress& progress, const Context& context = {});

}  // namespace qm::phonetype
