/*
 * Builds the program's own core for browser tests, with fakes standing in for the desktop.
 * `doubles` fills the desktop layers with fakes and wires the shell's tray service over a tray
 * fake. `start` seeds the data folder, builds `app::Core` over those fakes and the shared
 * `state_`, runs its set-up, and then builds the command registry and the bridge dispatch over
 * that same state. `services` and `save_dictation` reach the history manager through `state_` and
 * fail until `start` has registered it. The destructor takes these down in the reverse order of
 * `start`.
 */
#include "dev_core.h"

#include <cmath>
#include <numbers>

#include "app/tray/tray_service.h"
#include "commands/bridge_dispatch.h"
#include "history/history_manager.h"
#include "keyhook/fake/scripted_input_source.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_consent.h"
#include "platform/fake/fake_global_shortcut.h"
#include "platform/fake/fake_input_simulator.h"
#include "platform/fake/fake_monitors.h"
#include "platform/fake/fake_opener.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/fake_windows.h"
#include "platform/json_file_store.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace murmel::devbridge {
namespace core_doubles {

namespace fs = std::filesystem;

// Sample rate of the tones `save_dictation` writes: 1.5 seconds gives 1.5 × 16000 = 24000 samples.
constexpr std::uint32_t kSampleRate = 16000;

// Builds the desktop layers for one core. The dialog, opener and tray fakes come from the caller
// so the `DevCore` can still reach them afterwards. Every other fake is made fresh here.
app::DesktopLayers doubles(std::shared_ptr<platform::MainLoop> loop, const platform::Paths& paths,
                           std::shared_ptr<platform::fake::FakeDialog> dialog,
                           std::shared_ptr<platform::fake::FakeOpener> opener,
                           std::shared_ptr<platform::fake::FakeTray> tray) {
  app::DesktopLayers desktop;
  // One fake input device, so that the recording code finds a microphone.
  auto audio = std::make_shared<platform::fake::FakeAudioHost>();
  platform::fake::FakeDeviceSpec microphone;
  microphone.ranges = platform::fake::ranges_at(48000, 1);
  audio->add_device(std::move(microphone));
  desktop.audio_host = audio;
  desktop.sound_player = std::make_shared<platform::fake::FakeSoundPlayer>(util::system_clock());
  desktop.mute = std::make_shared<platform::fake::FakeSystemMute>();
  desktop.clipboard = std::make_shared<platform::fake::FakeClipboard>();
  desktop.consent = std::make_shared<platform::fake::FakeConsent>();
  desktop.windows = std::make_shared<platform::fake::FakeWindows>(loop);
  desktop.dialog = std::move(dialog);
  desktop.opener = std::move(opener);
  desktop.autostart = std::make_shared<platform::fake::FakeAutostart>();
  auto monitors = std::make_shared<platform::fake::FakeMonitors>();
  // A single monitor, so that window placement has a screen to work with.
  monitors->set({platform::MonitorInfo{0, 0, 1920, 1080, 1.0}});
  desktop.monitors = monitors;
  desktop.global_shortcut = std::make_shared<platform::fake::FakeGlobalShortcut>();
  desktop.key_source = std::make_shared<tobrin_keys::fake::ScriptedInputSource>();
  // A factory, so each call gets a new simulator rather than a shared one.
  desktop.make_input_simulator = [] { return std::make_shared<platform::fake::FakeInputSimulator>(); };
  // The shell's own tray service over the tray double.
  const platform::Paths* resolved = &paths;
  // The lambda keeps a pointer to `paths`, so it must not outlive the `Paths` object the caller
  // passed (the `DevCore`'s `paths_`).
  desktop.tray.create = [resolved, tray](platform::AppState& app, std::function<bool()> light) -> util::Status {
    app::TrayServiceOptions options;
    // The tray service's first icon goes to the fake. A failure there becomes a failure of
    // `create`, and on success the same shared fake is handed back as the tray.
    options.make_tray = [tray](const fs::path& first_icon) -> util::Result<std::shared_ptr<platform::Tray>> {
      if (auto shown = tray->set_icon(first_icon); !shown) return util::fail(shown.error());
      return std::shared_ptr<platform::Tray>(tray);
    };
    options.paths = resolved;
    options.main_window_is_light = std::move(light);
    // Only whether the service could be made is reported to the caller.
    auto service = app::create_tray_service(app, std::move(options));
    if (!service) return util::fail(service.error());
    return util::ok();
  };
  // A notification area is always there, as on a desktop with a panel.
  desktop.tray.wait_for_host = [](platform::AppState&, std::chrono::milliseconds,
                                  std::function<void(bool)> answer) { answer(true); };
  return desktop;
}

}  // namespace core_doubles

using namespace core_doubles;

// `paths_` is built from the resources folder, and the data folder is taken from it once and kept
// for `seed` and `data_dir`.
DevCore::DevCore(std::shared_ptr<platform::MainLoop> loop, DevCoreOptions options)
    : loop_(std::move(loop)), options_(std::move(options)), paths_(options_.resources) {
  data_dir_ = *paths_.app_data_dir();
}

// Shuts down a started core first. `dispatch_` wraps the registry's handler, so it is cleared
// before the registry, and the registry before the core.
DevCore::~DevCore() {
  if (core_) core_->shut_down();
  dispatch_ = nullptr;
  registry_.reset();
  core_.reset();
}

platform::EventHub& DevCore::events() {
  // The set-up step registers its hub as the events service.
  return static_cast<platform::EventHub&>(*state_.require<platform::Events>());
}

util::Status DevCore::seed() {
  std::error_code ec;
  // The models folder is made even when nothing is seeded. It is fine if it already exists.
  fs::create_directories(data_dir_ / "models", ec);
  if (ec) return util::fail("cannot create the models folder: " + ec.message());
  // Each pair is (source folder, catalogue name). The first copy that fails stops the seeding with
  // its error.
  for (const auto& [folder, name] : options_.seeded_models) {
    fs::copy(folder, data_dir_ / "models" / name, fs::copy_options::recursive, ec);
    if (ec) return util::fail("cannot seed " + folder.string() + ": " + ec.message());
  }
  auto store = platform::JsonFileStore::open(data_dir_ / settings::kSettingsStoreFile);
  // Begins from the full default record, so `options_.settings` only needs the members that
  // differ.
  auto record = settings::settings_to_json(settings::default_settings());
  // A JSON merge patch: nested objects merge member by member, and a null member removes that
  // member.
  record.merge_patch(options_.settings);
  // Reads the patched record back, so a patch that leaves it an invalid settings record fails here
  // rather than inside the core.
  auto settings = settings::settings_from_json(record);
  if (!settings) return util::fail("the seeded settings are not a settings record: " + settings.error());
  // The write goes to the store's memory. `flush` puts it on disk, and its status is the result of
  // `seed`.
  settings::write_settings(*store, *settings);
  return store->flush();
}

util::Status DevCore::start() {
  // A second call would build a second core over the same state, so it is refused.
  if (core_) return util::fail("started twice");
  // Seeding comes before the core exists, so the settings and models are on disk when `setup_app`
  // runs.
  if (auto seeded = seed(); !seeded) return seeded;
  app::CoreOptions core_options;
  // An empty base keeps the core's own download host.
  if (!options_.download_base.empty()) core_options.models.download_base = options_.download_base;
  core_options.models.http.ca_file = options_.ca_file;
  core_ = std::make_unique<app::Core>(paths_, doubles(loop_, paths_, dialog_, opener_, tray_), loop_, state_,
                                      std::move(core_options));
  if (auto set_up = core_->setup_app({}); !set_up) return set_up;
  // The commands the shell joins to its web views, over the same state.
  registry_ = commands::make_app_command_registry(state_);
  // Registers the registry in the shared state, next to the services the set-up step put there.
  state_.manage(registry_);
  dispatch_ = commands::bridge_dispatch(registry_->command_handler());
  return util::ok();
}

platform::BridgeServices DevCore::services() const {
  platform::BridgeServices services;
  services.app_version = MURMEL_VERSION;
  // The locale is copied into the lambda, so the callback does not depend on `options_`.
  services.locale = [locale = options_.locale] { return locale; };
  services.show_dialog = platform::dialogs_through(dialog_);
  services.open_url = platform::urls_through(opener_);
  const platform::AppState* state = &state_;
  // Looks up the history manager on every call, so it works once `start` has run. The pointer to
  // `state_` ties the callback's lifetime to this `DevCore`.
  services.recordings_folder = [state]() -> util::Result<fs::path> {
    auto history = state->try_get<history::HistoryManager>();
    if (!history) return util::fail("History manager not initialized");
    return history->recordings_dir();
  };
  return services;
}

// Fails when `start` has not yet run, or when set-up registered no history manager.
util::Result<std::string> DevCore::save_dictation(double seconds, const std::string& text) {
  auto history = state_.try_get<history::HistoryManager>();
  if (!history) return util::fail("History manager not initialized");
  // The sample count is truncated, so a length under one sample (1/16000 s) gives an empty
  // recording.
  std::vector<float> samples(static_cast<std::size_t>(seconds * kSampleRate));
  // A 440 Hz sine at amplitude 0.2. For example, sample 10 is 0.2·sin(2π·440·10/16000).
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kSampleRate));
  return history->save_transcription(std::move(samples), text, std::nullopt, std::nullopt);
}

}  // namespace murmel::devbridge
