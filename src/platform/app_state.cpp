/*
 * Gives the missing-handle error its text and a readable type name, and ends the process on that
 * error.
 */
#include "platform/app_state.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace murmel::platform {

StateNotManaged::StateNotManaged(const std::string& type_name)
    : std::runtime_error("state not managed for field `" + type_name + "`") {}

std::string AppState::type_name(const std::type_info& type) {
  int status = 0;
  // The demangler's buffer is freed with std::free; a nonzero status or a null result falls back
  // to the raw mangled name.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void abort_on_missing_state(const StateNotManaged& error) {
  std::fprintf(stderr, "%s\n", error.what());
  std::fflush(stderr);
  std::abort();
}

}  // namespace murmel::platform
