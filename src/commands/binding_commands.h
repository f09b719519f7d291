#pragma once
// The commands that change the global shortcut bindings while the program
// runs: a new combination, the default one back, and taking a binding off
// its back-end while the capture screen records keys (and putting it back).
#include <optional>
#include <string>

#include "commands/app_handle.h"
#include "commands/wire_traits.h"
#include "platform/store.h"
#include "settings/app_settings.h"
#include "util/result.h"

namespace murmel::commands {

struct BindingResponse {
  bool success = false;
  std::optional<settings::ShortcutBinding> binding;  // as stored after the change
  std::optional<std::string> error;                  // why the change was refused
};

template <>
struct NamedWire<BindingResponse> {
  static constexpr std::string_view kName = "BindingResponse";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const BindingResponse& v);
};

// The stored bindings; the rest of the record is dropped.
settings::BindingMap get_bindings(platform::Store& store);

util::Result<BindingResponse> change_binding(const AppHandle& app, platform::Store& store, std::string id,
                                             std::string binding);
util::Result<BindingResponse> reset_binding(const AppHandle& app, platform::Store& store, std::string id);
util::Status suspend_binding(const AppHandle& app, platform::Store& store, std::string id);
util::Status resume_binding(const AppHandle& app, platform::Store& store, std::string id);

}  // namespace murmel::commands
