#pragma once
// Outcome<T>: a value or an error text, the package's own result type.
#include <string>
#include <utility>
#include <variant>

namespace hushgate {

struct Failure {
  std::string message;
};

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Outcome(Failure failure) : data_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  const T& value() const& { return std::get<0>(data_); }
  // Valid only when !ok().
  const std::string& error() const { return std::get<1>(data_).message; }

 private:
  std::variant<T, Failure> data_;
};

}  // namespace hushgate
