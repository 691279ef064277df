/*
 * Cuts the name to 15 bytes, as Linux refuses a longer one instead of shortening it.
 */
#include "common/thread_name.h"

#include <string>

#include <pthread.h>

namespace qm {

void name_this_thread(const char* name) {
  const std::string kept = std::string(name).substr(0, 15);
#if defined(__APPLE__)
  pthread_setname_np(kept.c_str());
#else
  pthread_setname_np(pthread_self(), kept.c_str());
#endif
}

}  // namespace qm
