#pragma once
// The input source of a Linux X11 desktop: XInput2 raw key and button events
// of all master devices, selected on the root window through a connection of
// the source's own (one per listener), keysyms mapped to virtual-key codes.
//
// It only watches. X11 has no way to hold one input back from the focused
// application while letting the rest through, so a Swallow verdict changes
// nothing: the keys of registered hotkeys also reach the focused application
// (can_swallow() is false). Synthetic input (XTest) is reported like typed
// input, with the injected flag set.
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
