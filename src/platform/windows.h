#pragma once
// Windows: the web-view windows ("main", "recording_overlay"). Created,
// shown and moved only on the main thread; a call from another thread is
// posted there and answers success at once (fire and forget), since a worker
// that waited for the main thread while the main thread waits for it would
// deadlock. Lookups by label and the theme answer on any thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/overlay_window.h"
#include "util/result.h"

namespace murmel::platform {

enum class Theme { Light, Dark };

// "Light" or "Dark", as the log prints a theme.
std::string_view theme_name(Theme theme);

struct WindowConfig {
  std::string label;
  std::string url;  // loaded once the window exists
  std::string title;
  double width = 800;  // inner size, logical pixels
  double height = 600;
  std::optional<std::pair<double, double>> min_size;  // inner, logical pixels
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;  // window and web view background
  bool always_on_top = false;
  bool focus = true;          // takes the keyboard focus when it is mapped
  bool skip_taskbar = false;  // also kept out of the pager
  bool visible = true;        // hidden windows are still realized at creation
  // The web view's data folder; none: the web view's own default. All
  // windows share one web context, so every window names the same folder.
  std::optional<std::filesystem::path> data_directory;
};

// One web-view window. Also the overlay window the pipeline places and
// shows. Every operation returns at once off the main thread.
class Window : public OverlayWindow {
 public:
  virtual const std::string& label() const = 0;
  virtual util::Status unminimize() = 0;
  virtual util::Status set_focus() = 0;
  // The theme the window follows (the desktop's); any thread.
  virtual util::Result<Theme> theme() const = 0;
  // Mapped on screen (not hidden); any thread.
  virtual bool is_visible() const = 0;
};

// A close request; the handler may prevent it (the window then stays).
class CloseRequest {
 public:
  void prevent_close() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

struct WindowEvent {
  enum class Kind { CloseRequested, ThemeChanged };
  Kind kind;
  CloseRequest* close = nullptr;  // CloseRequested only; valid during the call
  Theme theme = Theme::Dark;      // ThemeChanged only
};

class Windows : public OverlayWindowLookup {
 public:
  // Runs on the main thread for every event of every window.
  using EventHandler = std::function<void(Window& window, WindowEvent& event)>;

  // Creates the window; main thread only. A label already in use fails.
  virtual util::Result<std::shared_ptr<Window>> create(const WindowConfig& config) = 0;
  // Null when no window has that label. Any thread.
  virtual std::shared_ptr<Window> get(std::string_view label) const = 0;
  // Labels of the open windows, in creation order. Any thread.
  virtual std::vector<std::string> labels() const = 0;
  // The one handler for all windows; set before the first window is created.
  virtual void set_event_handler(EventHandler handler) = 0;

  std::shared_ptr<OverlayWindow> find(std::string_view label) const override { return get(label); }
};

}  // namespace murmel::platform
