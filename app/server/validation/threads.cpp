/*
 * Runs Validator and numberdb_keeper on two threads that share app, and tests for internet access
 * by opening a connection and dropping it at once.
 */
#include "app/server/validation/threads.h"

#include "app/server/core/app.h"
#include "app/server/validation/validator.h"
#include "common/env.h"
#include "common/socket.h"
#include "common/thread_name.h"

namespace qm::validation {
namespace {

constexpr Duration CONNECT_TIMEOUT = 4s;

}  // namespace

bool online(const core::App&) {
  if (!env::get("KD_FAKE_ONLINE").value_or("").empty()) return true;
  try {
    tcp::Stream::connect("www.google.com", 443, CONNECT_TIMEOUT);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

BackgroundThreads::BackgroundThreads(core::App& app, Online online)
    : app_(app),
      validator_([&app] {
        name_this_thread("validator");
        Validator(app).run();
      }),
      keeper_([&app, online = std::move(online)] {
        name_this_thread("numberdb");
        numberdb_keeper(app, online);
      }) {}

BackgroundThreads::~BackgroundThreads() {
  // Must come before the members end: each jthread joins in its own destructor, keeper_ first, and
  // without these signals the join could wait forever.
  app_.stop_event.set();
  app_.validator_wake.set();
}

}  // namespace qm::validation
