// Cancellation with a cause. Work that can take long takes a Context and ends when it does.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "common/duration.h"

namespace qm {

class Clock;

class Canceled : public std::runtime_error {
 public:
  Canceled() : std::runtime_error("canceled") {}
};

class DeadlineExceeded : public std::runtime_error {
 public:
  DeadlineExceeded() : std::runtime_error("deadline exceeded") {}
};

// A cheap handle that any thread may copy and ask. A default one never ends.
class Context {
 public:
  Context() = default;

  bool done() const { return token().stop_requested(); }

  // Why it ended; null while it has not.
  std::exception_ptr cause() const;
  void throw_if_done() const;

  // Blocks until it ends.
  void wait() const;

  // For std::stop_callback and std::condition_variable_any.
  std::stop_token token() const;

 private:
  friend class CancelScope;
  struct State;

  std::shared_ptr<State> state_;
};

// Owns a context that ends with its parent, when it is cancelled, when its time is up, or with
// the scope itself. The first cause stays.
class CancelScope {
 public:
  explicit CancelScope(const Context& parent = {});
  CancelScope(const Context& parent, Duration timeout, Clock& clock);
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;
  ~CancelScope() { cancel(); }

  const Context& context() const { return context_; }

  // Any thread may call it. Without a cause, the cause is Canceled.
  void cancel(std::exception_ptr cause = nullptr);

 private:
  static Context make_context();

  Context context_ = make_context();
  std::stop_callback<std::function<void()>> follow_parent_;
  std::jthread timer_;
};

}  // namespace qm
