#pragma once
// DevCore: the shell's own set-up step (`Core::setup_app`, which runs
// `initialize_core_logic`) in a temporary data folder, with the platform
// doubles where a desktop would be (audio, shortcuts, clipboard, tray,
// windows, dialogs), and the real command layer behind a bridge dispatch.
// The catalogue downloads from the host the options name.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core.h"
#include "commands/command_registry.h"
#include "platform/app_state.h"
#include "platform/bridge.h"
#include "platform/bridge_services.h"
#include "platform/event_hub.h"
#include "platform/fake/fake_dialog.h"
#include "platform/fake/fake_opener.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/temp_paths.h"
#include "platform/main_loop.h"
#include "util/result.h"

namespace murmel::devbridge {

struct DevCoreOptions {
  // The built resources (sounds, the voice-activity model, tray pictures).
  std::filesystem::path resources;
  // Scheme, host and port the catalogue's addresses start with, and the
  // authorities a download trusts; empty: the built-in host.
  std::string download_base;
  std::filesystem::path ca_file;
  // Members laid over the default settings record before the start.
  nlohmann::json settings = nlohmann::json::object();
  // Model folders copied into the models folder before the start, each
  // under the name it carries in the catalogue.
  std::vector<std::pair<std::filesystem::path, std::string>> seeded_models;
  // The locale the pages are told ("pt-BR"); "" for none.
  std::string locale;
};

class DevCore {
 public:
  // `loop` is the main loop the set-up step and the commands run on.
  DevCore(std::shared_ptr<platform::MainLoop> loop, DevCoreOptions options);
  // Shuts the core down and removes the data folder.
  ~DevCore();
  DevCore(const DevCore&) = delete;
  DevCore& operator=(const DevCore&) = delete;

  // On the main loop's thread, once: the set-up step, then the commands.
  util::Status start();

  const std::filesystem::path& data_dir() const { return data_dir_; }
  platform::AppState& state() { return state_; }
  platform::EventHub& events();
  // Calls from a page, as the shell's bridge hands them to the commands.
  platform::BridgeDispatch dispatch() const { return dispatch_; }
  // The framework services the pages call ("plugin:" names).
  platform::BridgeServices services() const;

  // Stores one dictation through the history manager's own save path: a
  // tone of `seconds` at 16 kHz and its text. Returns the WAV's file name.
  util::Result<std::string> save_dictation(double seconds, const std::string& text);

  platform::fake::FakeDialog& dialog() { return *dialog_; }

 private:
  util::Status seed();

  std::shared_ptr<platform::MainLoop> loop_;
  DevCoreOptions options_;
  platform::fake::TempPaths paths_;
  std::filesystem::path data_dir_;
  std::shared_ptr<platform::fake::FakeDialog> dialog_ = std::make_shared<platform::fake::FakeDialog>();
  std::shared_ptr<platform::fake::FakeOpener> opener_ = std::make_shared<platform::fake::FakeOpener>();
  std::shared_ptr<platform::fake::FakeTray> tray_ = std::make_shared<platform::fake::FakeTray>();
  platform::AppState state_;
  std::unique_ptr<app::Core> core_;
  std::shared_ptr<commands::CommandRegistry> registry_;
  platform::BridgeDispatch dispatch_;
};

}  // namespace murmel::devbridge
