// Keeps a job's leads split between the visible table `leads` and the set-aside table
// `leads_unrelated` as its label plan says. A move keeps the lead's id and every value.
//
// Everything runs on the caller's connection and inside its open transaction: nothing here
// opens, commits or closes a connection, and nothing takes db_lock, which the callers that run
// beside other threads hold. Database errors are sqlite::DatabaseError and leave what already ran
// in the caller's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/server/labels/plan.h"
#include "common/sqlite.h"

namespace qm::labels {

// One lead as the labels see it.
struct LabelRow {
  std::int64_t id = 0;
  std::optional<std::string> category;
  std::optional<std::string> company;
  bool hidden = false;  // read from leads_unrelated
};

// The columns of `leads` in table order, after adding to `leads_unrelated` (untyped) every one
// of them that it lacks.
std::vector<std::string> lead_cols(sqlite::Connection& connection);

// Moves the leads with these ids to `leads_unrelated`, or back to `leads`: one insert and one
// delete whatever the count. A lead that `leads` refuses on the way back (its phone or place id
// is another visible lead's) stays where it was. An empty list runs no statement.
void move_leads(sqlite::Connection& connection, std::span<const std::int64_t> ids,
                bool to_unrelated);

// The stored choices of a niche.
LabelChoices label_choices(sqlite::Connection& connection, const std::string& niche_key);

// The job's visible leads, then its set-aside ones.
std::vector<LabelRow> job_label_rows(sqlite::Connection& connection, std::int64_t job);

struct JobLabels {
  LabelPlan plan;
  std::vector<LabelRow> rows;
};

// The plan of a job row (read with SELECT *) over the leads of both tables, and those leads.
JobLabels job_label_plan(sqlite::Connection& connection, const sqlite::Row& job);

struct Moved {
  std::int64_t hidden = 0;  // selected to move aside
  std::int64_t shown = 0;   // selected to move back, also when `leads` refused one
  // A validation list of the job was reopened: the caller wakes the validator once it has
  // committed, as before that the validator could not see the leads.
  bool reopened = false;

  bool operator==(const Moved&) const = default;
};

// Creates the table of the user's label choices, niche_labels, when it is missing; on the start
// that creates it, sorts the leads of every job that hides unrelated labels. For the database
// set-up, inside its transaction, before other threads run.
void ensure_label_table(sqlite::Connection& connection);

// Judges every lead of the job once and moves those whose table no longer fits. When leads were
// taken back and the job validates its phones, reopens its list validation (`reopened`). Nothing
// for a job that does not exist.
Moved apply_labels(sqlite::Connection& connection, std::int64_t job);

}  // namespace qm::labels
