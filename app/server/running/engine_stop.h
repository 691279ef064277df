// Stopping an engine together with all that it started.
#pragma once

#include <functional>

#include <sys/types.h>

#include "common/clock.h"
#include "common/process.h"

namespace qm::running {

// The one way an engine's process group is stopped: terminated, then killed when the engine has
// not ended 10 seconds later. `signal` sends a signal to the group and says whether it could;
// `ended` says whether the engine has ended, and is asked every 250 ms on `clock`. Nothing more
// happens when the terminate signal cannot be sent. Returns whether the kill signal was sent; it
// does not wait for its effect.
bool stop_group(const std::function<bool(int)>& signal, const std::function<bool()>& ended,
                Clock& clock);

// Whether a process of the group still exists, one that has ended but was not collected yet
// included.
bool group_alive(pid_t group);

// Stops the child's process group (the child leads one) as above, the group counting as ended
// only once it is empty: the child may be a command that runs the engine as its own child and
// ends on the terminate signal before the engine does. A child whose end was seen and whose group
// is empty gets no signal. Never throws.
void kill_group(process::Child& child, Clock& clock);

}  // namespace qm::running
