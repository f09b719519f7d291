#pragma once
// Guarded<T>: a value behind a mutex that remembers a holder that left by an
// exception. Such a lock is "poisoned": the value may be half changed, so
// later lock() calls refuse it and each caller decides what to do instead.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tobrin_keys {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Empty when poisoned (the mutex is released again at once).
  std::optional<Lock> lock() {
    Lock lock(*this);
    if (poisoned_) return std::nullopt;
    return std::optional<Lock>(std::move(lock));
  }

  bool is_poisoned() {
    std::lock_guard guard(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;  // guarded by mutex_
};

}  // namespace tobrin_keys
