// The one way in which the app asks itself to stop.
#pragma once

namespace qm::core {

// Sends the terminate signal to this process, whose handler stops the server in order. Returns
// at once; any thread may call it.
void quit_app();

}  // namespace qm::core
