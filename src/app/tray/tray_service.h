#pragma once
// TrayService: the one tray icon of the process. It picks the picture for the
// dictation's stage and the main window's theme, builds the menu for that
// stage in the interface language, and hands clicks to the tray actions.
// Callable from any thread: off the main thread a change is posted there and
// the call returns without waiting.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/shell_services.h"
#include "pipeline/tray_icon.h"
#include "platform/app_state.h"
#include "platform/paths.h"
#include "platform/tray.h"
#include "util/result.h"

namespace murmel::app {

using pipeline::TrayIconState;

// Builds the platform tray showing `first_icon`. The shell picks the layer.
using TrayFactory =
    std::function<util::Result<std::shared_ptr<platform::Tray>>(const std::filesystem::path& first_icon)>;

struct TrayServiceOptions {
  TrayFactory make_tray;
  // Resolves the pictures ("resources/tray_idle.png", ...). Not owned; must
  // outlive the service.
  const platform::Paths* paths = nullptr;
  // Whether the window "main" exists and reports a light theme. Unset: the
  // Windows layer registered in the application state is asked.
  std::function<bool()> main_window_is_light;
};

class TrayService final : public pipeline::TrayIcon,
                          public commands::TrayControl,
                          public std::enable_shared_from_this<TrayService> {
 public:
  TrayService(platform::AppState& app, std::shared_ptr<platform::Tray> tray, TrayServiceOptions options);
  // Waits for model switches still running.
  ~TrayService() override;
  TrayService(const TrayService&) = delete;
  TrayService& operator=(const TrayService&) = delete;

  // Picture and menu for `state`. A picture that cannot be resolved or
  // loaded is logged and the old one kept.
  void change_tray_icon(TrayIconState state) override;
  // The idle menu in `language` (the language setting just changed).
  void update_tray_menu(std::string_view language) override;
  void set_tray_visibility(bool visible) override;

  // The menu for `state`; no language: the stored `app_language`.
  void update_tray_menu(TrayIconState state, std::optional<std::string> language = std::nullopt);
  // "model-state-changed": the idle menu, the picture unchanged.
  void on_model_state_changed();
  // True only when the window "main" exists and reports the light theme.
  bool main_window_uses_light_theme() const;

  // Answers on the main thread whether a notification-area host appeared
  // within `timeout` (a start at log-on may run before the panel).
  void wait_for_host(std::chrono::milliseconds timeout, std::function<void(bool present)> answer);

  // Runs `switch_model_from_tray` for `model_id` on a thread of its own and
  // returns at once.
  void start_model_switch(std::string model_id);
  // Returns when every switch started so far has ended.
  void wait_for_model_switches();

 private:

  void on_main(std::function<void()> job);
  void install_picture(TrayIconState state);
  void install_menu(TrayIconState state, const std::optional<std::string>& language);

  platform::AppState& app_;
  std::shared_ptr<platform::Tray> tray_;
  TrayServiceOptions options_;

  struct Switch {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex switches_mutex_;
  std::vector<Switch> switches_;
};

// The picture of `state` for the theme ("resources/tray_idle_dark.png", ...).
std::filesystem::path tray_picture(TrayIconState state, bool light_theme);
// That path in the resource folder.
util::Result<std::filesystem::path> resolve_tray_picture(const platform::Paths& paths,
                                                         const std::filesystem::path& picture);

// Creates the tray at its point of the start-up, on the main thread: the idle
// picture of the current theme, the menu handler, registration in `app` (as
// TrayService, pipeline::TrayIcon and commands::TrayControl), the idle menu,
// hidden when `show_tray_icon` is off, and the "model-state-changed"
// listener. An error is fatal to the start-up.
util::Result<std::shared_ptr<TrayService>> create_tray_service(platform::AppState& app, TrayServiceOptions options);

}  // namespace murmel::app
