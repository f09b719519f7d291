#pragma once
// The long-lived core the set-up step builds: the settings store, the
// windows, the dictation coordinator, the managers, the tray and the
// overlay window, registered in the application state in start-up order,
// with the services they share (events, task runtime, feedback sounds,
// clipboard, paste, shortcut sources).
#include <chrono>
#include <memory>

#include "app/linux_platform.h"
#include "models/model_manager.h"
#include "platform/app_state.h"
#include "platform/event_hub.h"
#include "platform/store_registry.h"
#include "platform/thread_pool_runtime.h"
#include "platform/windows.h"
#include "util/result.h"

namespace murmel::history {
class RecordingExporter;
}

namespace murmel::app {

struct SetupFlags {
  bool start_hidden = false;
  bool no_tray = false;
  bool debug = false;
};

// How long a start-up that wants the window hidden waits for a
// notification-area host before it shows the window after all.
inline constexpr std::chrono::seconds kTrayHostWait{5};

// What a test may change in the assembly; the program keeps the defaults.
struct CoreOptions {
  // The catalogue's download host and the authorities its downloads trust.
  models::ModelManagerOptions models;
};

class Core {
 public:
  // `paths` and `state` are not owned and must outlive the core.
  Core(const platform::Paths& paths, DesktopLayers desktop, std::shared_ptr<platform::MainLoop> main_loop,
       platform::AppState& state, CoreOptions options = {});
  // Waits for running tasks and saves the settings.
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // The set-up step, once, on the main thread: the main window, the file
  // level, the coordinator, the core, then whether the window shows. An
  // error is the fatal start-up text as it stands.
  util::Status setup_app(const SetupFlags& flags);

  // Creates and registers the managers, the tray, the log-on start and the
  // overlay window; the first failure is returned in the start-up's words.
  util::Status initialize_core_logic();

  // The way out, on the thread that ran the main loop after it ended: a
  // running dictation is cancelled and the microphone closed (which lifts a
  // mute we set), the coordinator stopped, the settings and the log written,
  // the clipboard handed to a clipboard manager. Idempotent.
  void shut_down();

 private:
  void register_services();
  void register_dictation_services();
  void apply_autostart();
  void create_overlay_window();
  void apply_start_visibility(const SetupFlags& flags);

  const platform::Paths& paths_;
  DesktopLayers desktop_;
  std::shared_ptr<platform::MainLoop> main_loop_;
  platform::AppState& state_;
  CoreOptions options_;
  platform::StoreRegistry stores_;
  std::shared_ptr<platform::EventHub> events_;
  std::shared_ptr<platform::ThreadPoolRuntime> runtime_;
  std::shared_ptr<platform::Store> settings_;
  std::shared_ptr<history::RecordingExporter> exporter_;
  bool shut_down_ = false;
};

}  // namespace murmel::app
