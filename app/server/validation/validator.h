// The background validator: gives the waiting phones of validated jobs and of pasted and uploaded
// lists their line types, in passes, and closes the lists that have nothing left.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "app/phonetype/result.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// The most leads, and apart from them the most list numbers, that one pass takes.
inline constexpr int VALIDATE_BATCH = 5000;

struct PassResult {
  std::int64_t fetched = 0;  // leads and list numbers read
  std::int64_t updated = 0;  // of them, those stored (not pending)
};

// One validator; the server has one, on its own thread. Its keyset cursors live in memory only.
class Validator {
 public:
  explicit Validator(core::App& app) : app_(app) {}
  Validator(const Validator&) = delete;
  Validator& operator=(const Validator&) = delete;
  ~Validator() { finish_storing(); }

  // Reads a batch of each kind outside any lock, classifies them, stores what is not pending in
  // one transaction under db_lock, then closes finished lists. Errors reach the caller.
  PassResult pass();

  // Stamps finished_at on every open list that has nothing left to classify; the list of a job
  // that is running or queued, or whose row is gone, stays open.
  void finish_validations();

  // The thread's body, until stop_event is found set; never throws (errors go to standard output
  // as "validator: <type>: <text>").
  void run();

 private:
  struct LeadResult;
  struct ItemResult;

  // The pass up to its classification; its store then runs on a thread of its own, after that
  // of the pass before, until end_pass.
  PassResult begin_pass();
  void end_pass();
  void finish_storing() noexcept {
    try {
      end_pass();
    } catch (...) {
      // The pass's numbers stay waiting for a later pass.
    }
  }
  void store(const std::string& pass_time, const std::vector<LeadResult>& leads,
             const std::vector<ItemResult>& items);

  core::App& app_;
  std::future<void> storing_;
  std::int64_t lead_ = 0;
  std::int64_t item_list_ = 0;
  std::int64_t item_idx_ = 0;
  // The last pass read a short batch and sent its cursor back to the start.
  bool rewound_ = false;
};

// The place or reason shown beside a number: "<rate centre>, <state>" when the answer came from
// a carrier record, nothing for a mobile, landline or VoIP without one, else how it was decided.
std::string place_note(const phonetype::ClassifyResult& result);

}  // namespace qm::validation
