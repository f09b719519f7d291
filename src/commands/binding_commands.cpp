/*
 * Changes, resets, suspends and resumes global shortcut bindings, keeping the stored settings
 * record and the shortcut back-end in step. change_binding does the main work: it finds the
 * binding in the store or the defaults, unregisters the old combination, validates the new text,
 * registers it, and only then stores it. reset_binding feeds the default combination back through
 * change_binding. Suspend and resume only unregister or re-register the stored binding and leave
 * the store alone. Refusals come back as a BindingResponse with success false, while empty or
 * invalid text comes back as a failed Result.
 */
#include "commands/binding_commands.h"

#include "commands/setting_commands.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "shortcuts/shortcut_dispatch.h"
#include "transcription/unicode_text.h"
#include "util/log.h"

namespace murmel::commands {
namespace {

using settings::ShortcutBinding;

// The result is passed to validate_shortcut along with the new text.
bool tobrin_keys_selected(const settings::AppSettings& s) {
  return s.keyboard_implementation == settings::KeyboardImplementation::TobrinKeys;
}

// A refusal the page receives as data: success false, no binding, and the reason text.
BindingResponse refused(std::string error) { return BindingResponse{false, std::nullopt, std::move(error)}; }

BindingResponse accepted(ShortcutBinding binding) { return BindingResponse{true, std::move(binding), std::nullopt}; }

// Stores `binding` under `id` in the record as it is now, so a setter that
// ran since our read keeps its change.
void store_binding(platform::Store& store, const std::string& id, const ShortcutBinding& binding) {
  settings::update_settings(store, [&](settings::AppSettings& s) { settings::insert_binding(s.bindings, id, binding); });
}

std::optional<ShortcutBinding> default_binding_of(const std::string& id) {
  // Builds the full default map on each call and copies out one entry. An unknown id gives no
  // value.
  auto defaults = settings::default_bindings();
  auto it = defaults.find(id);
  if (it == defaults.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Describes the three fields in the same order encode writes them; binding and error are described
// as optional types.
NamedTypeDescription NamedWire<BindingResponse>::define(TypeRegistry& r) {
  NamedTypeDescription d;
  d.location = "src/commands/binding_commands.h";
  d.fields.push_back({"success", WireTraits<bool>::describe(r), false, {}});
  d.fields.push_back({"binding", WireTraits<std::optional<ShortcutBinding>>::describe(r), false, {}});
  d.fields.push_back({"error", WireTraits<std::optional<std::string>>::describe(r), false, {}});
  return d;
}

Json NamedWire<BindingResponse>::encode(const BindingResponse& v) {
  Json out = Json::object();
  out["success"] = v.success;
  // A missing binding or error is written as JSON null, not left out, so the object always has all
  // three keys.
  out["binding"] = v.binding ? settings::binding_to_reply_json(*v.binding) : Json(nullptr);
  out["error"] = v.error ? Json(*v.error) : Json(nullptr);
  return out;
}

settings::BindingMap get_bindings(platform::Store& store) { return settings::get_settings(store).bindings; }

util::Result<BindingResponse> change_binding(const AppHandle& app, platform::Store& store, std::string id,
                                             std::string binding) {
  // Text made only of whitespace, such as "  ", is refused before any store read or back-end call.
  // Text that is not empty is kept untrimmed.
  if (transcription::trim_white_space(binding).empty()) return util::fail("Binding cannot be empty");

  const auto current = settings::get_settings(store);
  ShortcutBinding updated;
  // The stored entry wins. A missing one falls back to the defaults, and an id found in neither
  // gets a refusal response.
  if (auto it = current.bindings.find(id); it != current.bindings.end()) {
    updated = it->second;
  } else {
    log::warn(kShortcutLogTarget, "Binding '{}' not found in settings, creating from defaults", id);
    auto fallback = default_binding_of(id);
    if (!fallback) {
      std::string error = "Binding with id '" + id + "' not found in defaults";
      log::warn(kShortcutLogTarget, "change_binding error: {}", error);
      return refused(std::move(error));
    }
    updated = std::move(*fallback);
  }

  // The back-end holds "cancel" only while a recording runs: outside one a
  // change is the stored text alone, taken as it came.
  if (id == settings::kCancelBindingId && current.bindings.contains(id)) {
    // The condition checks only the stored record, so a cancel binding that came from the defaults
    // goes through the full path below.
    updated.current_binding = binding;
    store_binding(store, id, updated);
    return accepted(std::move(updated));
  }

  // A failed unregister is only logged, and the change still goes ahead.
  if (auto removed = shortcuts::unregister_shortcut(app.state, updated); !removed)
    log::error(kShortcutLogTarget, "change_binding error: {}", "Failed to unregister shortcut: " + removed.error());

  // A validation failure comes back as a failed Result rather than a refusal response, and nothing
  // is stored.
  if (auto valid = shortcuts::validate_shortcut(binding, tobrin_keys_selected(current)); !valid) {
    log::warn(kShortcutLogTarget, "change_binding validation error: {}", valid.error());
    return util::fail(valid.error());
  }

  updated.current_binding = binding;
  // The back-end gets the binding whose current_binding already holds the new text. The store is
  // written only after this succeeds, so a failed registration stores nothing.
  if (auto registered = shortcuts::register_shortcut(app.state, updated); !registered) {
    std::string error = "Failed to register shortcut: " + registered.error();
    log::error(kShortcutLogTarget, "change_binding error: {}", error);
    return refused(std::move(error));
  }
  store_binding(store, id, updated);
  return accepted(std::move(updated));
}

util::Result<BindingResponse> reset_binding(const AppHandle& app, platform::Store& store, std::string id) {
  // The stored entry's default; an id the store lacks takes the default
  // record's, and one neither knows gets change_binding's refusal.
  auto bindings = get_bindings(store);
  std::optional<ShortcutBinding> source;
  if (auto it = bindings.find(id); it != bindings.end()) source = it->second;
  else source = default_binding_of(id);
  // Without a source the text is never looked at: change_binding refuses the id first.
  std::string combination = source ? source->default_binding : std::string("?");
  return change_binding(app, store, std::move(id), std::move(combination));
}

util::Status suspend_binding(const AppHandle& app, platform::Store& store, std::string id) {
  // Only the back-end changes here. The stored binding stays, so resume_binding can put it back.
  auto bindings = get_bindings(store);
  auto it = bindings.find(id);
  // An id missing from the store is not an error, because there is nothing to take off the
  // back-end.
  if (it == bindings.end()) return util::ok();
  if (auto removed = shortcuts::unregister_shortcut(app.state, it->second); !removed) {
    log::error(kShortcutLogTarget, "suspend_binding error for id '{}': {}", id, removed.error());
    // The back-end's failure is logged with the id and returned as it is.
    return removed;
  }
  return util::ok();
}

util::Status resume_binding(const AppHandle& app, platform::Store& store, std::string id) {
  auto bindings = get_bindings(store);
  auto it = bindings.find(id);
  // An unknown id is likewise a no-op success.
  if (it == bindings.end()) return util::ok();
  if (auto registered = shortcuts::register_shortcut(app.state, it->second); !registered) {
    log::error(kShortcutLogTarget, "resume_binding error for id '{}': {}", id, registered.error());
    return registered;
  }
  return util::ok();
}

}  // namespace murmel::commands
