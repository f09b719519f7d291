/*
 * Keeps the list of live web windows and routes their events to a single handler. Windows are
 * created only on the main thread, with labels that must be unique. The list and the handler share
 * one mutex. Each delivery copies them out first, so the handler runs without the lock and may
 * call back into this object. A window leaves the list through forget when GTK destroys it, and
 * all of them go together in the destructor.
 */
#include "platform/linux/gtk_windows.h"

#include <algorithm>

#include "platform/linux/desktop_theme.h"
#include "platform/linux/gtk_web_window.h"

namespace murmel::platform::linux_impl {

GtkWindows::GtkWindows(std::shared_ptr<MainLoop> main_loop)
    : main_loop_(std::move(main_loop)),
      theme_(std::make_unique<DesktopTheme>([this](Theme theme) { deliver_theme(theme); })) {}

GtkWindows::~GtkWindows() {
  std::vector<std::shared_ptr<GtkWebWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    windows.swap(windows_);
  }
  // They are released outside the lock, because destroying a window runs GTK signal handlers on
  // this thread.
  windows.clear();  // destroys the GTK windows
}

util::Result<std::shared_ptr<Window>> GtkWindows::create(const WindowConfig& config) {
  if (!main_loop_->is_main()) return util::fail("windows are created on the main thread");
  // The duplicate check and push_back take the lock separately; this is sound only because both
  // run on the main thread.
  if (get(config.label)) return util::fail("a window labelled '" + config.label + "' already exists");
  auto window = GtkWebWindow::create(config, main_loop_, this, theme_.get());
  if (!window) return util::fail(window.error());
  std::lock_guard lock(mutex_);
  windows_.push_back(*window);
  return std::shared_ptr<Window>(*window);
}

std::shared_ptr<Window> GtkWindows::get(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_)
    if (window->label() == label) return window;
  return nullptr;
}

std::vector<std::string> GtkWindows::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label());
  return labels;
}

void GtkWindows::set_event_handler(EventHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

bool GtkWindows::deliver_close_request(GtkWebWindow& window) {
  EventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  CloseRequest request;
  // Theme::Dark only fills the field; a close request carries no theme.
  WindowEvent event{WindowEvent::Kind::CloseRequested, &request, Theme::Dark};
  if (handler) handler(window, event);
  // True means the handler prevented the close, and the delete-event handler then keeps the window
  // open.
  return request.prevented();
}

void GtkWindows::deliver_theme(Theme theme) {
  EventHandler handler;
  std::vector<std::shared_ptr<GtkWebWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
    windows = windows_;
  }
  // Without a handler, theme changes are dropped.
  if (!handler) return;
  for (const auto& window : windows) {
    WindowEvent event{WindowEvent::Kind::ThemeChanged, nullptr, theme};
    handler(*window, event);
  }
}

void GtkWindows::forget(const GtkWebWindow& window) {
  std::lock_guard lock(mutex_);
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [&](const auto& held) { return held.get() == &window; }),
                 windows_.end());
}

}  // namespace murmel::platform::linux_impl
