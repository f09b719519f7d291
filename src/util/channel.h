#pragma once
// Channel<T>: the one unbounded multi-producer channel used between threads.
// send() never blocks; receivers block, optionally with a time-out; close()
// wakes every receiver, and items already queued are still delivered.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace murmel::util {

enum class RecvStatus { Value, Timeout, Closed };

template <class T>
struct Received {
  RecvStatus status;
  std::optional<T> value;  // set only when status == Value
};

template <class T>
class Channel {
 public:
  // Returns false when the channel is closed (the item is dropped).
  bool send(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  // Blocks until an item arrives; nullopt once closed and drained.
  std::optional<T> recv() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
    return pop_locked();
  }

  // Waits at most `timeout` for an item.
  template <class Rep, class Period>
  Received<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; })) {
      return {RecvStatus::Timeout, std::nullopt};
    }
    auto item = pop_locked();
    if (!item) return {RecvStatus::Closed, std::nullopt};
    return {RecvStatus::Value, std::move(item)};
  }

  std::optional<T> try_recv() {
    std::lock_guard lock(mutex_);
    return pop_locked();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  std::optional<T> pop_locked() {
    if (queue_.empty()) return std::nullopt;
    T item = std::move(queue_.front());
    queue_.pop_front();
    return item;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  bool closed_ = false;
};

// Both ends share one channel; a convenience for the sender/receiver pairs.
template <class T>
using ChannelPtr = std::shared_ptr<Channel<T>>;

template <class T>
ChannelPtr<T> make_channel() {
  return std::make_shared<Channel<T>>();
}

}  // namespace murmel::util
