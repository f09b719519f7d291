#pragma once
// The input source of a Linux X11 desktop: XInput2 raw key and button events
// of all master devices, selected on the root window through a connection of
// the source's own (one per listener), keysyms mapped to virtual-key codes.
//
// It only watches. X11 has no way to hold one input back from the focused
// application while letting the rest through, so a Swallow verdict changes
// nothing: the keys of registered hotkeys also reach the focused application
// (can_swallow() is false). Synthetic input (XTest) is reported like typed
// input, with the injected flag set. A key record's scan code is the X
// keycode minus 8.
//
// The hook procedures are called without any request to the server in
// between (what they need is learnt when the keyboard mapping or the device
// list changes), and protocol errors on the source's connection are logged,
// never fatal (see x11_error_router.h).
#include <functional>
#include <memory>
#include <string>

#include "keyhook/input_source.h"

namespace tobrin_keys {

struct X11SourceOptions {
  // The display to connect to; empty: the DISPLAY environment variable.
  std::string display;
  // Reads the environment (for the display and to recognise a Wayland session).
  std::function<const char*(const char*)> getenv;
};

std::shared_ptr<InputSource> make_x11_input_source(X11SourceOptions options = {});

}  // namespace tobrin_keys
