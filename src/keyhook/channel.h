#pragma once
// An unbounded first-in-first-out channel with one sending and one receiving
// end. Dropping the sender closes the channel (queued items are still
// delivered); dropping the receiver makes sends fail. send() never waits.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tobrin_keys {

enum class RecvStatus { Value, Timeout, Closed };

template <class T>
struct RecvResult {
  RecvStatus status = RecvStatus::Timeout;
  std::optional<T> value;  // set only for RecvStatus::Value
};

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // False when the receiving end is gone (the item is dropped).
  bool send(T item) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(item));
    }
    state_->ready.notify_one();
    return true;
  }

  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->ready.notify_all();
    state_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return pop_locked();
  }

  // Waits until `deadline` for an item; Closed once the sender is gone and
  // the queue is drained.
  template <class Clock, class Duration>
  RecvResult<T> recv_until(std::chrono::time_point<Clock, Duration> deadline) {
    if (!state_) return {RecvStatus::Closed, std::nullopt};
    std::unique_lock lock(state_->mutex);
    bool woke = state_->ready.wait_until(lock, deadline, [&] { return !state_->queue.empty() || !state_->sender_alive; });
    if (!woke) return {RecvStatus::Timeout, std::nullopt};
    if (auto item = pop_locked()) return {RecvStatus::Value, std::move(item)};
    return {RecvStatus::Closed, std::nullopt};
  }

  template <class Rep, class Period>
  RecvResult<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    return recv_until(std::chrono::steady_clock::now() + timeout);
  }

  // True once the sender is gone and nothing is queued.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->sender_alive && state_->queue.empty();
  }

 private:
  std::optional<T> pop_locked() {
    if (state_->queue.empty()) return std::nullopt;
    T item = std::move(state_->queue.front());
    state_->queue.pop_front();
    return item;
  }

  void release() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      state_->queue.clear();
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tobrin_keys
