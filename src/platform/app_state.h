#pragma once
// AppState: the shared handles the shell creates once at start-up (managers,
// coordinator, simulator state, ...), registered by type and looked up by
// type from any thread. The first registration of a type wins; later ones
// are ignored, so a handle once handed out never changes under its users.
#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace murmel::platform {

// Thrown by `AppState::require` when nothing of the type was registered.
// The text names the type ("state not managed for field `T`").
class StateNotManaged : public std::runtime_error {
 public:
  explicit StateNotManaged(const std::string& type_name);
};

class AppState {
 public:
  // Registers `handle` under T. Returns false (and keeps the first handle)
  // when T was registered already.
  template <class T>
  bool manage(std::shared_ptr<T> handle) {
    std::lock_guard lock(mutex_);
    return handles_.try_emplace(std::type_index(typeid(T)), std::move(handle)).second;
  }

  // The handle registered under T, or null.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(std::type_index(typeid(T)));
    if (it == handles_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

  // The handle registered under T; throws `StateNotManaged` naming T when
  // there is none. Callers on worker threads that cannot go on without the
  // handle let it end the process (see `require_or_abort`).
  template <class T>
  std::shared_ptr<T> require() const {
    if (auto handle = try_get<T>()) return handle;
    throw StateNotManaged(type_name(typeid(T)));
  }

  // Replaces the handle under T: for tests that swap a table or a double in.
  template <class T>
  void replace_for_test(std::shared_ptr<T> handle) {
    std::lock_guard lock(mutex_);
    handles_[std::type_index(typeid(T))] = std::move(handle);
  }

  // Readable name of a type (demangled), as the error texts show it.
  static std::string type_name(const std::type_info& type);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> handles_;
};

// `state.require<T>()` for threads where a missing handle is a programming
// error: writes the error text to standard error and ends the process.
template <class T>
std::shared_ptr<T> require_or_abort(const AppState& state);

[[noreturn]] void abort_on_missing_state(const StateNotManaged& error);

template <class T>
std::shared_ptr<T> require_or_abort(const AppState& state) {
  try {
    return state.require<T>();
  } catch (const StateNotManaged& error) {
    abort_on_missing_state(error);
  }
}

}  // namespace murmel::platform
