/*
 * Connects settings shortcut bindings to the platform's global shortcut service. Validation
 * rejects empty texts, the fn key and modifier-only combinations. Registration then parses the
 * text, refuses a combination the service already has, and installs a handler that forwards press
 * and release of that exact combination to handle_shortcut_event. A per-app HotkeyOwners map, kept
 * in AppState, records which binding id registered each combination, so unregistering refuses keys
 * held by a different binding. Start-up registers every default binding except cancel; cancel is
 * registered and unregistered on its own, each time reading the bindings fresh from the store.
 */
#include "shortcuts/hotkey_shortcuts.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/global_shortcut.h"
#include "platform/store.h"
#include "settings/settings_enums.h"
#include "settings/settings_store.h"
#include "shortcuts/log_targets.h"
#include "shortcuts/shortcut_handler.h"
#include "util/log.h"

namespace murmel::shortcuts {
namespace {

// Which binding id holds each combination this back-end registered.
class HotkeyOwners {
 public:
  // Returns a copy taken under the lock, so the caller never holds a reference into the map.
  std::optional<std::string> owner(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = owners_.find(id);
    if (it == owners_.end()) return std::nullopt;
    return it->second;
  }
  // Overwrites any earlier owner of the same combination id.
  void set(std::uint32_t id, std::string binding_id) {
    std::lock_guard lock(mutex_);
    owners_[id] = std::move(binding_id);
  }
  void erase(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    owners_.erase(id);
  }

 private:
  // Mutable so the const owner() can still lock it.
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::string> owners_;
};

// Two callers may both reach manage at the same moment; require then returns the one instance that
// was kept, so all callers share one map.
std::shared_ptr<HotkeyOwners> owners_of(platform::AppState& app) {
  if (auto owners = app.try_get<HotkeyOwners>()) return owners;
  app.manage(std::make_shared<HotkeyOwners>());  // the first registration wins
  return app.require<HotkeyOwners>();
}

// Trims ASCII whitespace and lowercases, so " Ctrl " becomes "ctrl".
std::string trim_lower(std::string_view text) {
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Exact words only: "ctrl" matches, while "lctrl" counts as a main key.
bool is_modifier_word(const std::string& part) {
  static const char* const words[] = {"alt",    "cmd",     "win",     "ctrl",    "meta",   "shift",
                                      "super",  "option",  "control", "command", "windows"};
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return part == w; });
}

const std::string kFrameworkName(settings::kFrameworkKeyboardImplementation);

}  // namespace

util::Status validate_shortcut_for_hotkey(const std::string& raw) {
  std::string_view text = raw;
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // A text of only whitespace also ends here.
  if (text.empty()) return util::fail("Shortcut cannot be empty");

  // Splits on every '+': "Ctrl + Shift+A" gives ctrl, shift, a. "ctrl++a" gives ctrl, an empty
  // part, a, and the empty part is left for the parser to judge.
  std::vector<std::string> parts;
  while (true) {
    auto plus = text.find('+');
    parts.push_back(trim_lower(text.substr(0, plus)));
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  for (const auto& part : parts) {
    if (part == "fn" || part == "function")
      return util::fail("The 'fn' key is not supported by " + kFrameworkName + " global shortcuts");
  }
  // "Ctrl+Shift" fails here. "ctrl+" passes, because its empty last part is not a modifier word.
  if (std::all_of(parts.begin(), parts.end(), is_modifier_word))
    return util::fail(kFrameworkName +
                      " shortcuts must include a main key (letter, number, F-key, etc.) in addition to modifiers");
  return {};
}

util::Status register_hotkey_shortcut(platform::AppState& app, const settings::ShortcutBinding& binding) {
  const std::string& text = binding.current_binding;
  if (auto valid = validate_shortcut_for_hotkey(text); !valid) {
    log::warn(kHotkeyLogTarget, "register_hotkey_shortcut validation error for binding '{}': {}", text, valid.error());
    return valid;
  }
  auto parsed = platform::parse_service_shortcut(text);
  if (!parsed) {
    std::string error = "Failed to parse shortcut '" + text + "': " + parsed.error();
    log::error(kHotkeyLogTarget, "register_hotkey_shortcut parse error: {}", error);
    return util::fail(error);
  }
  // Without a running service the duplicate check is skipped, and registration fails below with
  // its own message.
  auto service = app.try_get<platform::GlobalShortcut>();
  if (service && service->is_registered(*parsed)) {
    std::string error = "Shortcut '" + text + "' is already in use";
    log::warn(kHotkeyLogTarget, "register_hotkey_shortcut duplicate error: {}", error);
    return util::fail(error);
  }

  // The handler copies the shortcut and the binding id but holds `app` by reference, so the app
  // state must outlive the registration.
  const platform::ServiceShortcut registered = *parsed;
  auto handler = [&app, binding_id = binding.id, registered](const platform::ServiceShortcut& shortcut,
                                                              platform::ShortcutState state) {
    // Events for any other combination are ignored, so this handler reacts only to the keys it was
    // registered for.
    if (!(shortcut == registered)) return;
    handle_shortcut_event(app, binding_id, platform::service_shortcut_text(shortcut),
                          state == platform::ShortcutState::Pressed);
  };
  util::Status done = service ? service->register_shortcut(registered, handler)
                              : util::fail("the global shortcut service is not running");
  if (!done) {
    std::string error = "Couldn't register shortcut '" + text + "': " + done.error();
    log::error(kHotkeyLogTarget, "register_hotkey_shortcut registration error: {}", error);
    return util::fail(error);
  }
  // The owner is recorded only after the service accepted the shortcut.
  owners_of(app)->set(registered.id(), binding.id);
  return {};
}

util::Status unregister_hotkey_shortcut(platform::AppState& app, const settings::ShortcutBinding& binding) {
  const std::string& text = binding.current_binding;
  auto parsed = platform::parse_service_shortcut(text);
  if (!parsed) {
    std::string error = "Failed to parse shortcut '" + text + "' for unregistration: " + parsed.error();
    log::error(kHotkeyLogTarget, "unregister_hotkey_shortcut parse error: {}", error);
    return util::fail(error);
  }
  auto owners = owners_of(app);
  // A combination with no recorded owner is still passed to the service to unregister.
  auto owner = owners->owner(parsed->id());
  util::Status done;
  if (owner && *owner != binding.id) {
    // Another binding holds these keys: removing them would silence it.
    done = util::fail(platform::service_shortcut_text(*parsed) + " is registered by binding '" + *owner + "'");
  } else if (auto service = app.try_get<platform::GlobalShortcut>()) {
    done = service->unregister(*parsed);
  } else {
    done = util::fail("the global shortcut service is not running");
  }
  if (!done) {
    std::string error = "Failed to unregister shortcut '" + text + "': " + done.error();
    log::error(kHotkeyLogTarget, "unregister_hotkey_shortcut error: {}", error);
    return util::fail(error);
  }
  // The owner entry is removed only after a successful unregister, so a failed call leaves it in
  // place.
  owners->erase(parsed->id());
  return {};
}

void init_hotkey_shortcuts(platform::AppState& app) {
  const auto defaults = settings::default_bindings();
  // load_or_create_app_settings also stores any default bindings the record lacks.
  const auto stored = settings::load_or_create_app_settings(*app.require<platform::Store>());
  // Iterates the default ids, so a stored binding whose id is not among the defaults is not
  // registered here.
  for (const auto& [id, fallback] : defaults) {
    // Cancel is handled by register_cancel_shortcut_hotkey, not at start-up.
    if (id == kCancelBinding) continue;
    auto it = stored.bindings.find(id);
    const auto& binding = it != stored.bindings.end() ? it->second : fallback;
    if (auto done = register_hotkey_shortcut(app, binding); !done)
      log::error(kHotkeyLogTarget, "Failed to register shortcut {} during init: {}", id, done.error());
  }
}

void register_cancel_shortcut_hotkey(platform::AppState& app) {
  // Reads the record from the store on every call; a record without a cancel binding does nothing.
  auto bindings = settings::get_settings(*app.require<platform::Store>()).bindings;
  auto it = bindings.find(std::string(kCancelBinding));
  if (it == bindings.end()) return;
  if (auto done = register_hotkey_shortcut(app, it->second); !done)
    log::error(kHotkeyLogTarget, "Failed to register cancel shortcut: {}", done.error());
}

void unregister_cancel_shortcut_hotkey(platform::AppState& app) {
  // The status is discarded because unregister_hotkey_shortcut has already logged any failure.
  auto bindings = settings::get_settings(*app.require<platform::Store>()).bindings;
  auto it = bindings.find(std::string(kCancelBinding));
  if (it == bindings.end()) return;
  (void)unregister_hotkey_shortcut(app, it->second);  // logged inside
}

}  // namespace murmel::shortcuts
