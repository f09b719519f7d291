#pragma once
// A keyboard that is gone right after its first key, as after a hot-unplug,
// a KVM switch or a tool that makes a virtual keyboard per use.
#include <string>

namespace tobrin_keys::testing_x11 {

// Adds a keyboard (a new master device pair with its own XTest slaves),
// presses and releases `keysym` on it and removes it again, all before it
// returns. Returns an error text or "".
std::string type_on_vanishing_keyboard(const std::string& display, const char* keysym);

}  // namespace tobrin_keys::testing_x11
