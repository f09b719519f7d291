#pragma once
// Result<T>: a value or an error text. Each layer puts its own prefix before
// the lower layer's text (see with_prefix).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace murmel::util {

// The error side of a Result; build it with fail("text").
struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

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
  const std::string& error() const { return std::get<1>(data_).message; }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // "prefix" + lower error, e.g. with_prefix("Failed to open stream: ").
  Result with_prefix(std::string_view prefix) && {
    if (ok()) return std::move(*this);
    return Error{std::string(prefix) + error()};
  }

 private:
  std::variant<T, Error> data_;
};

template <>
class Result<void> {  // not nodiscard: many failures (events, clean-ups) are ignored by design
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *error_; }

  Result with_prefix(std::string_view prefix) && {
    if (ok()) return *this;
    return Error{std::string(prefix) + *error_};
  }

 private:
  std::optional<std::string> error_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace murmel::util
