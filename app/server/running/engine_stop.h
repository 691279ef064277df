// Stopping an engine child together with all that it started.
#pragma once

#include "common/clock.h"
#include "common/process.h"

namespace qm::running {

// Terminates the child's process group (the child leads one) and, when the child has not ended
// 10 seconds later, kills the group and returns without waiting. A child whose end was already
// seen gets no signal. Checks every 250 ms on `clock`; never throws.
void kill_group(process::Child& child, Clock& clock);

}  // namespace qm::running
