#pragma once
// HotkeyRegistry: the registered hotkeys and which of them are pressed now,
// and the rule that turns one raw transition into hotkey presses and releases.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "keyhook/hotkey.h"

namespace tobrin_keys {

struct HotkeyRegistry {
  std::unordered_map<HotkeyId, Hotkey> hotkeys;
  std::unordered_set<HotkeyId> active_hotkeys;  // a Pressed was sent and no Released yet
  std::uint32_t next_id = 0;                    // ids are never reused
};

// Appends to `out` the events `event` causes and updates the active set. A
// press presses every idle hotkey whose key is the event's key while the
// held modifiers satisfy it; a release releases an active hotkey when its
// key goes up, or (no key) when a modifier goes up and the held modifiers no
// longer satisfy it; an active modifier-only hotkey is released by any
// modifier release.
void match_raw_event(HotkeyRegistry& registry, const RawKeyEvent& event, std::vector<HotkeyEvent>& out);

}  // namespace tobrin_keys
