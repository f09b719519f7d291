#pragma once
// The X11 clipboard served from a thread and a display connection of its
// own, so a request for our text is answered whatever the main thread is
// doing (a paste job sleeps through its waits on that thread while the
// target application asks us for the text). Large content goes out in
// INCR chunks. Files are offered as file managers offer copied files:
// "text/uri-list" and "x-special/gnome-copied-files".
#include <chrono>
#include <memory>
#include <string>

#include "platform/clipboard.h"

namespace murmel::platform::linux_impl {

struct X11ClipboardOptions {
  // The display to connect to; empty: the DISPLAY environment variable.
  std::string display;
  // How long a caller waits for the clipboard thread, and for another
  // application to hand over its clipboard text.
  std::chrono::milliseconds wait{2000};
};

// Connects at once; without a display every call fails with the reason.
std::shared_ptr<Clipboard> make_x11_clipboard_owner(X11ClipboardOptions options = {});

// Before the program leaves: what we own on the clipboard goes to the
// desktop's clipboard manager (if one runs), so a paste after we are gone
// still finds it. Waits at most `wait` for the manager to take it. Does
// nothing for a clipboard this layer did not make, or when we own nothing.
void hand_clipboard_to_manager(Clipboard& clipboard, std::chrono::milliseconds wait = std::chrono::seconds(2));

}  // namespace murmel::platform::linux_impl
