#include "engine/internal/batches/batches.h"

#include "common/event.h"

namespace qm::batches {

InvalidDataType::InvalidDataType() : std::runtime_error("invalid data type") {}

Outliving::Outliving(const Context& run, Duration grace, Clock& clock)
    : timer_([this, run, grace, &clock] {
        const Context& own = scope_.context();
        Event ended;
        const std::stop_callback onRun(run.token(), [&] { ended.set(); });
        const std::stop_callback onOwn(own.token(), [&] { ended.set(); });
        ended.wait();
        if (clock.sleep(own, grace)) {
          scope_.cancel(std::make_exception_ptr(DeadlineExceeded()));
        }
      }) {}

// The timer ends with the scope, so that it never outlives what it watches.
Outliving::~Outliving() { scope_.cancel(); }

}  // namespace qm::batches
