#pragma once
// Global shortcuts of a Linux X11 desktop: passive key grabs (XGrabKey) on
// the root window, through a connection and a thread of the service's own.
// Each combination is grabbed with every lock-modifier variant (none, Caps
// Lock, Num Lock, both), so it works whatever the lock keys show. The server
// refuses a grab another client holds; that refusal is the registration's
// error. Detectable auto-repeat is asked for, and a press is reported only on
// a real transition, so a held key gives one press and one release.
#include <functional>
#include <memory>
#include <string>

#include "platform/global_shortcut.h"

namespace murmel::platform {

struct X11GlobalShortcutOptions {
  // The display to connect to; empty: the DISPLAY environment variable.
  std::string display;
  // Reads the environment (to recognise a Wayland session); null: getenv.
  std::function<const char*(const char*)> getenv;
};

std::shared_ptr<GlobalShortcut> make_x11_global_shortcut(X11GlobalShortcutOptions options = {});

}  // namespace murmel::platform
