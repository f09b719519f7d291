#pragma once
// The desktop's light or dark preference: the desktop portal's colour scheme
// when it states one, otherwise GtkSettings (the dark-theme preference or a
// theme whose name ends in "-dark"). Created and changed on the main thread;
// `current` answers on any thread.
#include <atomic>
#include <functional>
#include <optional>

#include "platform/windows.h"

namespace murmel::platform::linux_impl {

class DesktopTheme {
 public:
  using Changed = std::function<void(Theme theme)>;
  // Starts the portal query (answered later) and follows both sources.
  explicit DesktopTheme(Changed on_change);
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

  Theme current() const { return current_.load(); }

  // What the portal's "color-scheme" value means: 1 dark, 2 light, else none.
  static std::optional<Theme> from_portal_scheme(unsigned value);
  // GtkSettings' word: the preference flag, then the theme's name.
  static Theme from_gtk(bool prefer_dark, const char* theme_name);

  // Called by the sources' signal handlers.
  void portal_said(std::optional<Theme> theme);
  void gtk_changed();

 private:
  void update();

  Changed on_change_;
  std::atomic<Theme> current_{Theme::Light};
  std::optional<Theme> portal_;
  struct Sources;
  Sources* sources_;
};

}  // namespace murmel::platform::linux_impl
