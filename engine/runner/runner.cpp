#include "engine/runner/runner.h"

#include <exception>

namespace qm::runner {

void RunAndClose(Runner& mode, const Context& context) {
  std::exception_ptr failure;
  try {
    mode.Run(context);
  } catch (const Canceled&) {
    // An interrupt or terminate signal ends a run normally.
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    mode.Close();
  } catch (...) {
    if (!failure) throw;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qm::runner
