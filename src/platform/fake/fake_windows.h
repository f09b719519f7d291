#pragma once
// FakeWindows: windows that keep their state and log their operations, with
// the real layer's threading: off the main thread an operation is posted to
// the main loop and answers success at once; on it, it happens at once. The
// test fires close requests and theme changes and can make creation fail.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_loop.h"
#include "platform/windows.h"

namespace murmel::platform::fake {

class FakeWindows;

class FakeWindow final : public Window, public std::enable_shared_from_this<FakeWindow> {
 public:
  FakeWindow(WindowConfig config, std::shared_ptr<MainLoop> loop, Theme theme);

  const std::string& label() const override { return config_.label; }
  util::Status show() override;
  util::Status hide() override;
  util::Status set_position(double x, double y) override;
  util::Status keep_above_without_focus() override;
  util::Status unminimize() override;
  util::Status set_focus() override;
  util::Result<Theme> theme() const override;
  bool is_visible() const override;

  // Control interface.
  const WindowConfig& config() const { return config_; }
  bool minimized() const;
  bool focused() const;
  std::optional<std::pair<double, double>> position() const;
  // "show", "hide", "position", "keep_above", "unminimize", "focus", in order.
  std::vector<std::string> operations() const;
  void minimize();
  // Every operation fails from now on, as on a window the toolkit lost.
  void fail_operations(bool fail);
  void set_theme(Theme theme);
  // The theme query fails (the toolkit cannot tell).
  void fail_theme(bool fail);

 private:
  util::Status apply(std::string operation, std::function<void()> change);

  WindowConfig config_;
  std::shared_ptr<MainLoop> loop_;
  mutable std::mutex mutex_;
  bool visible_;
  bool minimized_ = false;
  bool focused_ = false;
  bool fail_ = false;
  bool fail_theme_ = false;
  Theme theme_;
  std::optional<std::pair<double, double>> position_;
  std::vector<std::string> operations_;
};

class FakeWindows final : public Windows {
 public:
  explicit FakeWindows(std::shared_ptr<MainLoop> loop);

  util::Result<std::shared_ptr<Window>> create(const WindowConfig& config) override;
  std::shared_ptr<Window> get(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  void set_event_handler(EventHandler handler) override;

  // Control interface.
  std::shared_ptr<FakeWindow> fake(std::string_view label) const;
  // The next creation of `label` fails with `error`.
  void fail_creation(std::string label, std::string error);
  // The desktop's theme: every window follows it; applies to later windows too.
  void set_theme(Theme theme);
  // Delivers a close request as the window manager would (main thread):
  // the window closes and disappears unless the handler prevents it.
  // Returns whether the handler prevented it.
  bool request_close(std::string_view label);
  // Switches the desktop theme and delivers the change to every window.
  void change_theme(Theme theme);
  // Labels in creation order, including closed ones.
  std::vector<std::string> created() const;

 private:
  std::shared_ptr<MainLoop> loop_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<std::string> created_;
  std::vector<std::pair<std::string, std::string>> failures_;
  EventHandler handler_;
  Theme theme_ = Theme::Dark;
};

}  // namespace murmel::platform::fake
