#pragma once
// The long-lived core the set-up step builds: the settings store and the
// managers, registered in the application state in start-up order, with the
// services they share (events, task runtime, feedback sounds, clipboard).
#include <memory>

#include "app/linux_platform.h"
#include "platform/app_state.h"
#include "platform/event_hub.h"
#include "platform/store_registry.h"
#include "platform/thread_pool_runtime.h"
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

class Core {
 public:
  // `paths` and `state` are not owned and must outlive the core.
  Core(const platform::Paths& paths, DesktopLayers desktop, std::shared_ptr<platform::MainLoop> main_loop,
       platform::AppState& state);
  // Waits for running tasks and saves the settings.
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // The set-up step, once, on the main thread: the settings read, the file
  // level set, then the core. Windows and tray join here with the window
  // layer. An error is the fatal start-up text as it stands.
  util::Status setup_app(const SetupFlags& flags);

  // Creates and registers the recording, model, transcription and history
  // managers; the first failure is returned in the start-up's words.
  util::Status initialize_core_logic();

 private:
  const platform::Paths& paths_;
  DesktopLayers desktop_;
  std::shared_ptr<platform::MainLoop> main_loop_;
  platform::AppState& state_;
  platform::StoreRegistry stores_;
  std::shared_ptr<platform::EventHub> events_;
  std::shared_ptr<platform::ThreadPoolRuntime> runtime_;
  std::shared_ptr<platform::Store> settings_;
  std::shared_ptr<history::RecordingExporter> exporter_;
};

}  // namespace murmel::app
