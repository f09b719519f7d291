#pragma once
// Result<T>: a value or an EngineError. The package owns this small type so
// that it depends on nothing of the application.
#include "engine/engine_error.h"

#include <utility>
#include <variant>

namespace sondrel {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}         // NOLINT: implicit by design
  Result(EngineError error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Valid only when !ok().
  const EngineError& error() const& { return std::get<1>(data_); }
  EngineError&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, EngineError> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(EngineError error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const EngineError& error() const& { return error_; }
  EngineError&& error() && { return std::move(error_); }

 private:
  EngineError error_ = EngineError::other("");
  bool failed_ = false;
};

}  // namespace sondrel
