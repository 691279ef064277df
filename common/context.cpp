/*
 * Implements contexts as shared handles to one stop source and one cause. Cancelling stores the
 * cause first and then requests the stop, so whoever sees the stop can read the cause without a
 * lock.
 */
#include "common/context.h"

#include <mutex>
#include <utility>

#include "common/clock.h"
#include "common/event.h"

namespace qm {

struct Context::State {
  std::stop_source source;
  std::once_flag cause_chosen;
  std::exception_ptr cause;  // written once, before the stop is requested
};

std::exception_ptr Context::cause() const { return done() ? state_->cause : nullptr; }

void Context::throw_if_done() const {
  if (done()) std::rethrow_exception(state_->cause);
}

void Context::wait() const {
  Event ended;
  const std::stop_callback on_end(token(), [&] { ended.set(); });
  ended.wait();
}

// A default context has no state; its empty token never reports a stop.
std::stop_token Context::token() const {
  return state_ ? state_->source.get_token() : std::stop_token();
}

Context CancelScope::make_context() {
  Context context;
  context.state_ = std::make_shared<Context::State>();
  return context;
}

// The callback runs right here if the parent has already ended, which needs context_ to be
// declared, and so built, before follow_parent_.
CancelScope::CancelScope(const Context& parent)
    : follow_parent_(parent.token(), [this, parent] { cancel(parent.cause()); }) {}

CancelScope::CancelScope(const Context& parent, Duration timeout, Clock& clock)
    : CancelScope(parent) {
  timer_ = std::jthread([this, timeout, &clock] {
    // The sleep returns false when the context ends first, so cancelling also lets this thread
    // finish early.
    if (clock.sleep(context_, timeout)) cancel(std::make_exception_ptr(DeadlineExceeded()));
  });
}

void CancelScope::cancel(std::exception_ptr cause) {
  // A thread that wakes on the stop may destroy this scope before the request returns.
  const std::shared_ptr<Context::State> state = context_.state_;
  std::call_once(state->cause_chosen, [&] {
    state->cause = cause ? std::move(cause) : std::make_exception_ptr(Canceled());
  });
  state->source.request_stop();
}

}  // namespace qm
