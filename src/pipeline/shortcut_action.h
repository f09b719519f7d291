#pragma once
// ShortcutAction and the table from binding id to action. The coordinator
// calls "transcribe"; the shortcut routing calls the others directly.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app_state.h"

namespace murmel::pipeline {

class ShortcutAction {
 public:
  virtual ~ShortcutAction() = default;
  // `app` is the application handle; `shortcut_str` the hotkey text that
  // fired. Failures are handled inside.
  virtual void start(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) = 0;
  virtual void stop(platform::AppState& app, const std::string& binding_id, const std::string& shortcut_str) = 0;
};

// Binding id (exact, case-sensitive) to action, in insertion order. Fixed
// once built.
class ActionMap {
 public:
  using Entry = std::pair<std::string, std::shared_ptr<ShortcutAction>>;
  explicit ActionMap(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // The action for `binding_id`, or null.
  std::shared_ptr<ShortcutAction> find(std::string_view binding_id) const {
    for (const auto& [id, action] : entries_) {
      if (id == binding_id) return action;
    }
    return nullptr;
  }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// "transcribe" -> TranscribeAction, "cancel" -> CancelAction, "test" -> TestAction.
std::shared_ptr<ActionMap> build_action_map();

// ACTION_MAP: the table registered in `app`, built and registered on first
// use from any thread. Tests swap their own in with replace_for_test<ActionMap>.
std::shared_ptr<const ActionMap> action_map(platform::AppState& app);

}  // namespace murmel::pipeline
