#pragma once
// One GTK window holding a WebKit web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "platform/main_loop.h"
#include "platform/windows.h"

namespace murmel::platform::linux_impl {

class DesktopTheme;
class GtkWindows;

class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  // Builds the window (hidden ones realized) and starts loading its page.
  // `owner` and `theme` are not owned and outlive the window's signals.
  static util::Result<std::shared_ptr<GtkWebWindow>> create(const WindowConfig& config,
                                                            std::shared_ptr<MainLoop> main_loop,
                                                            GtkWindows* owner, const DesktopTheme* theme);
  ~GtkWebWindow() override;

  const std::string& label() const override { return config_.label; }
  util::Status show() override;
  util::Status hide() override;
  util::Status set_position(double x, double y) override;
  util::Status keep_above_without_focus() override;
  util::Status unminimize() override;
  util::Status set_focus() override;
  util::Result<Theme> theme() const override;
  bool is_visible() const override;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  // The toolkit destroyed the window; later operations fail.
  void destroyed();

 private:
  GtkWebWindow(WindowConfig config, std::shared_ptr<MainLoop> main_loop, const DesktopTheme* theme);
  util::Status build(GtkWindows* owner);
  // Runs `step` now on the main thread, or posts it and answers success.
  util::Status on_main(util::Status (GtkWebWindow::*step)());
  util::Status do_show();
  util::Status do_hide();
  util::Status do_keep_above();
  util::Status do_unminimize();
  util::Status do_focus();
  util::Status alive() const;

  WindowConfig config_;
  std::shared_ptr<MainLoop> main_loop_;
  const DesktopTheme* theme_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> mapped_{false};
  std::atomic<bool> iconified_{false};
  std::atomic<bool> alive_{true};
};

}  // namespace murmel::platform::linux_impl
