// A channel between threads: senders hand values over, receivers take them in order, and closing
// it tells the receivers that nothing more is coming.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "common/context.h"

namespace qm {

class ChannelClosed : public std::runtime_error {
 public:
  ChannelClosed() : std::runtime_error("channel closed") {}
};

// Any thread may use it. With capacity 0 a send returns only once a receiver has taken its value;
// with more, once the value has a place in the buffer.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Throws ChannelClosed when the channel is closed before the value was taken, and the cause of
  // `context` when that ends first; in both cases the value is not delivered.
  void send(T value, const Context& context = {}) {
    std::unique_lock lock(mutex_);
    std::stop_token token = context.token();
    // Wait for room; an unbuffered channel holds at most one value that nobody took yet.
    changed_.wait(lock, token,
                  [&] { return closed_ || buffer_.size() < std::max<std::size_t>(capacity_, 1); });
    if (token.stop_requested()) context.throw_if_done();
    if (closed_) throw ChannelClosed();
    buffer_.push_back(std::move(value));
    const std::uint64_t ticket = ++sent_;
    changed_.notify_all();
    if (capacity_ > 0) return;
    changed_.wait(lock, token, [&] { return taken_ >= ticket || closed_; });
    if (taken_ >= ticket) return;
    // Nobody took it: take it back, so that it is never delivered after the failure was reported.
    // It is the last value, as no other sender could add one while this one waited.
    buffer_.pop_back();
    --sent_;
    changed_.notify_all();
    if (closed_) throw ChannelClosed();
    context.throw_if_done();
  }

  // The next value; nothing once the channel is closed and empty. Throws the cause of `context`
  // when that ends first.
  std::optional<T> receive(const Context& context = {}) {
    std::unique_lock lock(mutex_);
    std::stop_token token = context.token();
    changed_.wait(lock, token, [&] { return closed_ || !buffer_.empty(); });
    if (buffer_.empty()) {
      if (closed_) return std::nullopt;
      context.throw_if_done();
    }
    T value = std::move(buffer_.front());
    buffer_.pop_front();
    ++taken_;
    changed_.notify_all();
    return value;
  }

  // Values still buffered stay receivable; senders that wait fail.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> buffer_;
  std::uint64_t sent_ = 0;
  std::uint64_t taken_ = 0;
  bool closed_ = false;
};

}  // namespace qm
