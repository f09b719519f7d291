#pragma once
// Synthetic input on an X11 desktop through the XTest extension, on a
// display connection of the simulator's own. Keys go by keysym; text is
// typed by code point: a character the keyboard layout lacks is typed
// through a spare keycode, remapped for the typed batch and restored shortly
// after. Wayland sessions offer no synthetic input: every call says so.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/input_simulator.h"

namespace murmel::platform::linux_impl {

struct XTestOptions {
  // The display to connect to; empty: the DISPLAY environment variable.
  std::string display;
  // Reads the environment (the display, and to recognise a Wayland session).
  std::function<const char*(const char*)> getenv = [](const char* name) { return std::getenv(name); };
  // How long a remapped keycode keeps its character after the last key of
  // the batch went out, so the target reads the keys with a stable mapping
  // (toolkits fetch the changed mapping from the server when they next
  // translate a key, which on a busy desktop can be a while later).
  std::chrono::milliseconds remap_hold{300};
  // How long after our last event keys_in_flight() stays true: time for
  // desktop listeners to read the events the server already sent them.
  std::chrono::milliseconds in_flight_grace{250};
};

// Connects on first use, so making one never fails.
std::shared_ptr<InputSimulator> make_xtest_input_simulator(XTestOptions options = {});

}  // namespace murmel::platform::linux_impl
