#pragma once

namespace qm {

// Names the calling thread for debuggers and process lists; at most 15 bytes are kept.
void name_this_thread(const char* name);

}  // namespace qm
