/*
 * Matches one raw key transition against every registered hotkey and appends a Pressed or Released
 * event for each one it affects. It then updates the active set from the events this call
 * appended.
 */
#include "keyhook/hotkey_registry.h"

namespace tobrin_keys {

void match_raw_event(HotkeyRegistry& registry, const RawKeyEvent& event, std::vector<HotkeyEvent>& out) {
  std::size_t first = out.size();
  for (const auto& [id, hotkey] : registry.hotkeys) {
    bool active = registry.active_hotkeys.contains(id);
    if (event.is_key_down) {
      if (!active && hotkey.key == event.key && modifiers_match(hotkey.modifiers, event.modifiers)) {
        out.push_back({id, KeyState::Pressed});
      }
    } else if (active) {
      bool released = hotkey.key ? (event.key == hotkey.key ||
                                    (!event.key && !modifiers_match(hotkey.modifiers, event.modifiers)))
                                 : !event.key;
      if (released) out.push_back({id, KeyState::Released});
    }
  }
  // The active set changes only after the scan, so every hotkey above was checked against the
  // state from before this event. Only the events appended by this call are applied; anything
  // already in out is left alone.
  for (std::size_t i = first; i < out.size(); ++i) {
    if (out[i].state == KeyState::Pressed) {
      registry.active_hotkeys.insert(out[i].id);
    } else {
      registry.active_hotkeys.erase(out[i].id);
    }
  }
}

}  // namespace tobrin_keys
