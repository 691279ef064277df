/*
 * Stops the app by signalling its own process, so that a quit from within takes the route of a
 * terminate signal from outside.
 */
#include "app/server/core/quit.h"

#include <csignal>

#include <unistd.h>

namespace qm::core {

void quit_app() { ::kill(::getpid(), SIGTERM); }

}  // namespace qm::core
