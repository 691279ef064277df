// The run mode that only installs the browser driver, and a browser when the machine has none.
#pragma once

#include <memory>

#include "engine/runner/runner.h"
#include "trawl/logging/logger.h"

namespace qm::installplaywright {

std::unique_ptr<runner::Runner> New(std::shared_ptr<trawl::logging::Logger> logger);

}  // namespace qm::installplaywright
