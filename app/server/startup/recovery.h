// Clean-up after a server that ended while a job ran.
#pragma once

#include <sys/types.h>

#include "common/clock.h"

namespace qm::core {
struct App;
}

namespace qm::startup {

// Stops an engine left over from each job still marked running, marks the job interrupted, and
// queues every interrupted job again to continue where it stopped. Throws
// sqlite::DatabaseError.
void recover_on_start(core::App& app);

// When `pid` is an engine (its command line names the engine's file), terminates its process
// group and waits until the group has ended, killing it after 10 seconds. Failures of the system
// are ignored: a process that is gone needs no stopping.
void stop_leftover_engine(pid_t pid, Clock& clock);

}  // namespace qm::startup
