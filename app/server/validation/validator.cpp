/*
 * Gives waiting leads and list numbers their line types in batches, and closes lists with nothing
 * left. begin_pass reads both kinds after in-memory cursors, classifies them in parallel, waits
 * for the store of the pass before, then starts its own store as an async task held in storing_.
 * That task calls store and then finish_validations, and end_pass waits for it and raises its
 * error. run repeats this and may read a new batch while the last one is being stored. The cursors
 * and storing_ have no lock, so passes must come from one thread at a time; db_lock covers the
 * database writes.
 */
#include "app/server/validation/validator.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/say.h"
#include "app/server/validation/lines.h"
#include "common/error.h"
#include "common/text.h"

namespace qm::validation {

struct Validator::LeadResult {
  std::string line_type;
  std::string carrier;
  std::int64_t id;
};

struct Validator::ItemResult {
  std::string e164;
  std::string line_type;
  std::string carrier;
  std::string detail;
  std::int64_t list;
  std::int64_t idx;
};

namespace {

// The short wait follows a pass that read something, for example numbers that stay pending; the
// long one follows an empty or failed pass.
constexpr Duration WAIT_AFTER_WORK = 3s;
constexpr Duration WAIT_IDLE = 15s;

// Runs work(0) … work(count - 1) on up to eight threads, since classification dominates a pass;
// the first error is raised once all have ended.
void in_parallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  constexpr std::size_t SMALL = 512;
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1,
  // which takes the serial path below.
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  if (count < SMALL || workers == 1) {
    for (std::size_t at = 0; at < count; ++at) work(at);
    return;
  }
  // Each worker writes its own slot, so no lock is needed. The vector stands outside the block
  // below because the threads use it until they are joined.
  std::vector<std::exception_ptr> errors(workers);
  {
    // The jthreads join when this block ends, so the errors are read after the last worker has
    // finished.
    std::vector<std::jthread> threads;
    for (std::size_t worker = 0; worker < workers; ++worker) {
      threads.emplace_back([&, worker] {
        try {
          // Workers take interleaved indices: with 8 workers, worker 2 does 2, 10, 18 and so on.
          // An error ends that worker's share while the others carry on.
          for (std::size_t at = worker; at < count; at += workers) work(at);
        } catch (...) {
          errors[worker] = std::current_exception();
        }
      });
    }
  }
  // With several errors the one of the lowest worker number is raised, which need not be the
  // earliest, and the rest are dropped.
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace

std::string place_note(const phonetype::ClassifyResult& result) {
  if (result.rate_center && !result.rate_center->empty()) {
    // Without a state the joined text ends in a separator, which strip removes: "LEEDS, " becomes
    // "LEEDS".
    return std::string(text::strip(*result.rate_center + ", " + result.state.value_or(""), ", "));
  }
  using phonetype::LineType;
  if (result.line_type == LineType::mobile || result.line_type == LineType::landline ||
      result.line_type == LineType::voip) {
    return "";
  }
  return result.source;
}

PassResult Validator::pass() {
  const PassResult result = begin_pass();
  end_pass();
  return result;
}

PassResult Validator::begin_pass() {
  // Reads from the start would meet the rows that the pass before is still storing.
  if (rewound_) end_pass();
  std::vector<sqlite::Row> leads;
  std::vector<sqlite::Row> items;
  {
    // The connection lives in this block alone, so it is closed before the slow classification
    // starts.
    sqlite::Connection con = core::db(app_);
    leads = con.all(
        "SELECT l.id, l.phone, j.country FROM leads l JOIN jobs j ON j.id=l.job_id WHERE "
        "j.validate=1 AND l.line_type IS NULL AND l.phone IS NOT NULL AND l.phone<>'' AND l.id>? "
        "ORDER BY l.id LIMIT ?",
        lead_, VALIDATE_BATCH);
    // The pair comparison follows the sort order, so a long list can be split between batches:
    // after (7, 41) come (7, 42) and later (8, 0).
    items = con.all(
        "SELECT i.validation_id v, i.idx, i.raw, w.country FROM validation_items i JOIN "
        "validations w ON w.id=i.validation_id WHERE i.line_type IS NULL AND (i.validation_id, "
        "i.idx)>(?,?) ORDER BY i.validation_id, i.idx LIMIT ?",
        item_list_, item_idx_, VALIDATE_BATCH);
  }
  // A full batch goes on after its last row; a short one sends the next pass back to the start,
  // where numbers left pending are met again.
  lead_ = leads.size() == std::size_t{VALIDATE_BATCH} ? leads.back()[0].integer() : 0;
  if (items.size() == std::size_t{VALIDATE_BATCH}) {
    item_list_ = items.back()[0].integer();
    item_idx_ = items.back()[1].integer();
  } else {
    item_list_ = item_idx_ = 0;
  }
  // An empty batch does not count. Such a pass has no rows of that kind to store, and the store
  // before it is awaited further down, so reading from the start again meets nothing half stored.
  const auto short_batch = [](std::size_t rows) { return rows > 0 && rows < VALIDATE_BATCH; };
  rewound_ = short_batch(leads.size()) || short_batch(items.size());

  std::string pass_time = core::now(app_.clock);
  // One slot per row, leads first: with 3 leads, slot 4 belongs to items[1]. The threads write
  // separate slots, but they call classify at the same time, so it must allow concurrent calls.
  std::vector<phonetype::ClassifyResult> classified(leads.size() + items.size());
  in_parallel(classified.size(), [&](std::size_t at) {
    const sqlite::Row& row = at < leads.size() ? leads[at] : items[at - leads.size()];
    classified[at] = at < leads.size() ? app_.phonetype.classify(row[1].view(), row[2].view())
                                       : app_.phonetype.classify(row[2].view(), row[3].view());
  });
  std::vector<LeadResult> lead_results;
  std::vector<ItemResult> item_results;
  for (std::size_t at = 0; at < classified.size(); ++at) {
    const phonetype::ClassifyResult& result = classified[at];
    // A pending row keeps its NULL line_type, which is what lets a later pass select it again.
    if (result.line_type == phonetype::LineType::pending) continue;
    const std::string type(phonetype::name_of(result.line_type));
    if (at < leads.size()) {
      lead_results.push_back({type, result.carrier, leads[at][0].integer()});
    } else {
      const sqlite::Row& item = items[at - leads.size()];
      item_results.push_back({result.e164, type, result.carrier, place_note(result),
                              item[0].integer(), item[1].integer()});
    }
  }
  // Both kinds are added together, so fetched can reach twice VALIDATE_BATCH. The counts are taken
  // here because the results are moved into the task below.
  const PassResult counts{static_cast<std::int64_t>(leads.size() + items.size()),
                          static_cast<std::int64_t>(lead_results.size() + item_results.size())};

  // The store of the pass before must be in before this one begins.
  end_pass();
  // The task owns its results, since begin_pass returns before they are written. It also uses this
  // object, which is why the destructor waits for it.
  storing_ = std::async(std::launch::async, [this, pass_time = std::move(pass_time),
                                             lead_results = std::move(lead_results),
                                             item_results = std::move(item_results)] {
    store(pass_time, lead_results, item_results);
    finish_validations();
  });
  return counts;
}

void Validator::end_pass() {
  // get raises the task's error and leaves the future invalid, so an error is reported once and a
  // second call does nothing.
  if (storing_.valid()) storing_.get();
}

void Validator::store(const std::string& pass_time, const std::vector<LeadResult>& leads,
                      const std::vector<ItemResult>& items) {
  if (leads.empty() && items.empty()) return;
  const std::lock_guard lock(app_.db_lock);
  sqlite::Connection con = core::db(app_);
  for (const LeadResult& lead : leads) {
    con.execute("UPDATE leads SET line_type=?, carrier=?, validated_at=? WHERE id=?",
                lead.line_type, lead.carrier, pass_time, lead.id);
  }
  for (const ItemResult& item : items) {
    con.execute(
        "UPDATE validation_items SET e164=?, line_type=?, carrier=?, detail=? WHERE "
        "validation_id=? AND idx=?",
        item.e164, item.line_type, item.carrier, item.detail, item.list, item.idx);
  }
  // One commit for the whole pass: an error in any update above leaves none of its results stored.
  con.commit();
}

void Validator::finish_validations() {
  std::vector<std::int64_t> done;
  {
    sqlite::Connection con = core::db(app_);
    for (const sqlite::Row& list :
         con.all("SELECT id, kind, job_id FROM validations WHERE finished_at IS NULL")) {
      std::int64_t left = 0;
      if (list["kind"].view() == "list") {
        const std::optional<sqlite::Row> job =
            con.first("SELECT status FROM jobs WHERE id=?", list["job_id"]);
        // A job that has not ended keeps its list open even when no lead is waiting at the moment.
        if (!job || (*job)[0].view() == "running" || (*job)[0].view() == "queued") continue;
        // Leads without a phone are left out because begin_pass does not read them; counted here,
        // they would hold the list open for good.
        left = con.scalar("SELECT COUNT(*) FROM leads WHERE job_id=? AND line_type IS NULL AND " +
                              std::string(HAS_PHONE),
                          list["job_id"])
                   .integer();
      } else {
        // Whether any is left; the waiting numbers of a list in progress are the last ones, so
        // the search from the end finds one at once.
        left = con.first(
                   "SELECT 1 FROM validation_items WHERE validation_id=? AND line_type IS NULL "
                   "ORDER BY idx DESC LIMIT 1",
                   list["id"])
                   ? 1
                   : 0;
      }
      // A list without any numbers also has none left and is closed at once.
      if (left == 0) done.push_back(list["id"].integer());
    }
  }
  if (done.empty()) return;
  const std::lock_guard lock(app_.db_lock);
  sqlite::Connection con = core::db(app_);
  for (const std::int64_t id : done) {
    // A list closed in the meantime keeps its first time.
    con.execute("UPDATE validations SET finished_at=? WHERE id=? AND finished_at IS NULL",
                core::now(app_.clock), id);
  }
  con.commit();
}

void Validator::run() {
  while (!app_.stop_event.is_set()) {
    PassResult result;
    try {
      // A full batch is followed at once by the next, which reads and classifies while this
      // one is stored.
      result = begin_pass();
      // fetched is a sum, so 3000 leads and 2500 items go on without waiting here although both
      // batches were short; rewound_ then makes the next begin_pass wait. A batch with no updates
      // waits, so that pending numbers do not keep the loop spinning.
      if (result.fetched < VALIDATE_BATCH || result.updated == 0) end_pass();
    } catch (const std::exception& error) {
      core::say("validator: " + describe(error));
      // Zero counts send a failed pass to the long wait instead of an immediate retry.
      result = {};
    }
    if (result.fetched >= VALIDATE_BATCH && result.updated > 0) continue;
    app_.clock.wait(app_.validator_wake, result.fetched > 0 ? WAIT_AFTER_WORK : WAIT_IDLE);
    // Left set, the event would end the next wait at once.
    app_.validator_wake.clear();
  }
}

}  // namespace qm::validation
