// A run mode of the engine.
#pragma once

#include <stdexcept>

#include "common/context.h"

namespace qm::runner {

class Runner {
 public:
  virtual ~Runner() = default;

  // Runs until the work is done or `context` ends; throws the run's error.
  virtual void Run(const Context& context) = 0;
  virtual void Close() = 0;
};

// Runs `mode` and afterwards closes it, however the run ended: Close may hold what the run leaves
// to release or save. A run that its context cancelled ended normally. Throws the error of Run,
// else that of Close.
void RunAndClose(Runner& mode, const Context& context);

// The fixed error of a run mode that the engine does not know, wrapped as "invalid run mode: <n>".
class InvalidRunMode : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace qm::runner
