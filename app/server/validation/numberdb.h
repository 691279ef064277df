// The number database as the app sees it: its status, kept a few seconds for the many views that
// show it, and the keeper thread that starts a sync when one is due.
#pragma once

#include <functional>

#include "app/phonetype/phonetype.h"
#include "common/duration.h"

namespace qm::core {
struct App;
}

namespace qm::validation {

// The status at most `max_age` old: a cache exactly that old is still served. Errors of the
// status query leave the cache as it was and reach the caller.
phonetype::NumberDbStatus numberdb_status(core::App& app, Duration max_age = 5s);

// Makes the next numberdb_status read afresh.
void forget_numberdb_status(core::App& app);

// Whether the machine can reach the internet.
using Online = std::function<bool(const core::App&)>;

// The keeper thread's body: 5 seconds after the start and then every 300 seconds, starts a sync
// when one is due and the machine is online. Returns at once when stop_event is set; never throws
// (errors go to standard output as "numberdb: <type>: <text>").
void numberdb_keeper(core::App& app, const Online& online);

}  // namespace qm::validation
