#pragma once
// Windows on GTK 3 + WebKitGTK 4.1: every window's web view in the one shared
// web context. Create on the main thread after GTK is initialised.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/main_loop.h"
#include "platform/windows.h"

namespace murmel::platform::linux_impl {

class DesktopTheme;
class GtkWebWindow;

class GtkWindows final : public Windows {
 public:
  explicit GtkWindows(std::shared_ptr<MainLoop> main_loop);
  ~GtkWindows() override;
  GtkWindows(const GtkWindows&) = delete;
  GtkWindows& operator=(const GtkWindows&) = delete;

  util::Result<std::shared_ptr<Window>> create(const WindowConfig& config) override;
  std::shared_ptr<Window> get(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  void set_event_handler(EventHandler handler) override;

  // From the windows' signal handlers (main thread).
  bool deliver_close_request(GtkWebWindow& window);
  void forget(const GtkWebWindow& window);

 private:
  void deliver_theme(Theme theme);

  std::shared_ptr<MainLoop> main_loop_;
  std::unique_ptr<DesktopTheme> theme_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<GtkWebWindow>> windows_;
  EventHandler handler_;
};

}  // namespace murmel::platform::linux_impl
