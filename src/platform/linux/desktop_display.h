#pragma once
// The desktop toolkit on the current display: GTK initialised once, before
// anything draws or uses the clipboard.
namespace murmel::platform::linux_impl {

// False when no display can be opened (the program runs without one).
bool open_desktop_display();

}  // namespace murmel::platform::linux_impl
