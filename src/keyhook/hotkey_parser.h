#pragma once
// parse_hotkey: reads the text form of a binding ("ctrl+space",
// "shift_left+super_left+f1"). Names are compared after full Unicode
// lower-casing; white space around the text and around each piece is ignored.
#include <string_view>

#include "keyhook/expected.h"
#include "keyhook/hotkey.h"
#include "keyhook/hotkey_error.h"

namespace tobrin_keys {

Expected<Hotkey, HotkeyError> parse_hotkey(std::string_view text);

}  // namespace tobrin_keys
