/*
 * FakeWindows creates FakeWindow objects on the main thread only, keeps the open ones in windows_,
 * and logs every created label in created_. The test delivers close requests and theme changes
 * through the stored event handler. Each window operation goes through apply: on the main thread
 * it runs the state change and logs its name; from any other thread it posts itself to the loop
 * and reports success at once, so a test must run the loop before it checks the state. Queries
 * read the state under the window's own mutex.
 */
#include "platform/fake/fake_windows.h"

#include <algorithm>

namespace murmel::platform::fake {

// visible_ reads config_ after the move; this works because config_ is declared before visible_ in
// the class.
FakeWindow::FakeWindow(WindowConfig config, std::shared_ptr<MainLoop> loop, Theme theme)
    : config_(std::move(config)), loop_(std::move(loop)), visible_(config_.visible), theme_(theme) {}

util::Status FakeWindow::apply(std::string operation, std::function<void()> change) {
  // The result of post is dropped, so if the post fails, for example on an ended loop, the caller
  // still sees success and the operation never happens.
  if (!loop_->is_main()) {
    // Fire and forget, as the toolkit's windows are reached from a worker.
    // The job holds the window weakly: a window dropped meanwhile is gone,
    // and a job left in a loop that never runs again keeps nothing alive
    // (the window holds the loop).
    auto posted = loop_->post([weak = weak_from_this(), operation = std::move(operation), change = std::move(change)]() mutable {
      // The job runs on the main thread, so this call takes the direct path below.
      if (auto self = weak.lock()) (void)self->apply(std::move(operation), std::move(change));
    });
    (void)posted;
    return util::ok();
  }
  std::lock_guard lock(mutex_);
  // With fail_ set, nothing changes and nothing is logged.
  if (fail_) return util::fail("the window is gone");
  // The change runs under the window mutex, so it must not call the window's locking methods.
  change();
  operations_.push_back(std::move(operation));
  return util::ok();
}

util::Status FakeWindow::show() {
  return apply("show", [this] { visible_ = true; });
}
util::Status FakeWindow::hide() {
  return apply("hide", [this] {
    visible_ = false;
    // Hiding also takes the focus away.
    focused_ = false;
  });
}
util::Status FakeWindow::set_position(double x, double y) {
  return apply("position", [this, x, y] { position_ = {x, y}; });
}
util::Status FakeWindow::keep_above_without_focus() {
  return apply("keep_above", [] {});
}
util::Status FakeWindow::unminimize() {
  return apply("unminimize", [this] { minimized_ = false; });
}
util::Status FakeWindow::set_focus() {
  // A window manager gives the focus only to a mapped window.
  return apply("focus", [this] { focused_ = visible_ && !minimized_; });
}

util::Result<Theme> FakeWindow::theme() const {
  std::lock_guard lock(mutex_);
  if (fail_theme_) return util::fail("the theme cannot be read");
  return theme_;
}

bool FakeWindow::is_visible() const {
  std::lock_guard lock(mutex_);
  // A minimized window counts as not visible even while visible_ is true.
  return visible_ && !minimized_;
}

bool FakeWindow::minimized() const {
  std::lock_guard lock(mutex_);
  return minimized_;
}
bool FakeWindow::focused() const {
  std::lock_guard lock(mutex_);
  return focused_;
}
std::optional<std::pair<double, double>> FakeWindow::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}
std::vector<std::string> FakeWindow::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}
void FakeWindow::minimize() {
  std::lock_guard lock(mutex_);
  // This is applied directly rather than through apply: it is not logged, and it ignores
  // fail_operations and the calling thread.
  minimized_ = true;
  focused_ = false;
}
void FakeWindow::fail_operations(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}
void FakeWindow::set_theme(Theme theme) {
  std::lock_guard lock(mutex_);
  theme_ = theme;
}
void FakeWindow::fail_theme(bool fail) {
  std::lock_guard lock(mutex_);
  fail_theme_ = fail;
}

FakeWindows::FakeWindows(std::shared_ptr<MainLoop> loop) : loop_(std::move(loop)) {}

util::Result<std::shared_ptr<Window>> FakeWindows::create(const WindowConfig& config) {
  if (!loop_->is_main()) return util::fail("windows are created on the main thread");
  std::lock_guard lock(mutex_);
  // Each scripted failure is used up by one creation with that label; several for the same label
  // fail successive creations in the order they were added.
  auto failure = std::find_if(failures_.begin(), failures_.end(),
                              [&](const auto& entry) { return entry.first == config.label; });
  if (failure != failures_.end()) {
    auto error = failure->second;
    failures_.erase(failure);
    return util::fail(error);
  }
  // Labels are unique among open windows only: once a window is closed its label can be reused,
  // and created_ then lists it twice.
  for (const auto& window : windows_)
    if (window->label() == config.label) return util::fail("a window labelled '" + config.label + "' exists");
  // A new window starts with the desktop theme current at its creation.
  auto window = std::make_shared<FakeWindow>(config, loop_, theme_);
  windows_.push_back(window);
  created_.push_back(config.label);
  return std::shared_ptr<Window>(window);
}

std::shared_ptr<Window> FakeWindows::get(std::string_view label) const { return fake(label); }

std::shared_ptr<FakeWindow> FakeWindows::fake(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_)
    if (window->label() == label) return window;
  return nullptr;
}

std::vector<std::string> FakeWindows::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label());
  return labels;
}

void FakeWindows::set_event_handler(EventHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FakeWindows::fail_creation(std::string label, std::string error) {
  std::lock_guard lock(mutex_);
  failures_.emplace_back(std::move(label), std::move(error));
}

void FakeWindows::set_theme(Theme theme) {
  std::lock_guard lock(mutex_);
  theme_ = theme;
  // Each window's mutex is taken while this one is held, so the lock order is FakeWindows first,
  // then FakeWindow.
  for (const auto& window : windows_) window->set_theme(theme);
}

bool FakeWindows::request_close(std::string_view label) {
  auto window = fake(label);
  if (!window) return false;
  EventHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is called outside the lock, so it may call get, labels or create.
    handler = handler_;
  }
  CloseRequest request;
  WindowEvent event{WindowEvent::Kind::CloseRequested, &request, Theme::Dark};
  if (handler) handler(*window, event);
  // The window is only removed from windows_; anyone still holding its shared_ptr keeps it alive.
  if (!request.prevented()) {
    std::lock_guard lock(mutex_);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  }
  return request.prevented();
}

void FakeWindows::change_theme(Theme theme) {
  // The windows are updated before the events go out, so a handler that calls theme() sees the new
  // theme unless fail_theme is set.
  set_theme(theme);
  EventHandler handler;
  std::vector<std::shared_ptr<FakeWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
    // Works on a snapshot, so the handler runs without the lock and may close or create windows;
    // windows created during delivery get no event.
    windows = windows_;
  }
  for (const auto& window : windows) {
    WindowEvent event{WindowEvent::Kind::ThemeChanged, nullptr, theme};
    if (handler) handler(*window, event);
  }
}

std::vector<std::string> FakeWindows::created() const {
  std::lock_guard lock(mutex_);
  return created_;
}

}  // namespace murmel::platform::fake
