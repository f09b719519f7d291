#pragma once
// The set of hotkeys whose key transitions the listener swallows. Filled and
// emptied by the matcher's registration; read by the keyboard hook.
#include <memory>
#include <optional>
#include <unordered_set>

#include "keyhook/guarded.h"
#include "keyhook/hotkey.h"

namespace tobrin_keys {

using BlockingSet = Guarded<std::unordered_set<Hotkey>>;

// True when some hotkey of `blocking` is satisfied by the held modifiers and
// has exactly `key` (no key: only modifier-only hotkeys). No set, an empty
// set or a poisoned lock: false.
bool is_blocked_hotkey(BlockingSet* blocking, Modifiers held, std::optional<Key> key);

}  // namespace tobrin_keys
