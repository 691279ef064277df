// The in-memory job queue: three priority levels, each first in, first out.
#pragma once

#include <memory>

#include "trawl/provider.h"

namespace qm::trawl::memory {

// Priority 0 is taken before 1 and 1 before 2; a priority below 0 counts as 0 and one above 2
// as 2. The queue holds as many jobs as it is given. Push never fails unless its context ended.
std::shared_ptr<JobProvider> NewProvider();

}  // namespace qm::trawl::memory
