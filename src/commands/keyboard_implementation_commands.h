#pragma once
// Switching the keyboard back-end while the program runs, and reading which
// one is stored.
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "commands/wire_traits.h"
#include "platform/store.h"
#include "util/result.h"

namespace murmel::commands {

struct ImplementationChangeResult {
  bool success = true;
  std::vector<std::string> reset_bindings;  // ids put back to their default, in reset order
};

template <>
struct NamedWire<ImplementationChangeResult> {
  static constexpr std::string_view kName = "ImplementationChangeResult";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const ImplementationChangeResult& v);
};

// Moves every binding but "cancel" from the back-end in use to the one
// `implementation` names, resetting those the new one refuses. A keyboard
// hook that cannot start leaves the framework back-end stored and in use.
util::Result<ImplementationChangeResult> change_keyboard_implementation_setting(const AppHandle& app,
                                                                                platform::Store& store,
                                                                                std::string implementation);
std::string get_keyboard_implementation(const AppHandle& app, platform::Store& store);

}  // namespace murmel::commands
