/*
 * Builds the application core and shuts it down. Core places platform layers, services and
 * managers into the shared AppState under their interface types, where the rest of the program
 * looks them up. setup_app must come first: it opens the settings store, registers the desktop
 * services, creates the main window, sets the file log level and adds the dictation services and
 * coordinator. It then creates the recording, model, transcription and history managers, the tray,
 * paste service, autostart and overlay window, and finally decides whether the main window starts
 * visible. shut_down runs at most once, from the destructor or earlier.
 */
#include "app/core.h"

#include "app/logging.h"
#include "app/main_window.h"
#include "app/shell_services.h"
#include "app/start_visibility.h"
#include "app/updater/update_configuration.h"
#include "app/window_configs.h"
#include "app/window_events.h"
#include "audio/manager/audio_recording_manager.h"
#include "commands/shell_services.h"
#include "history/exports/media_recording_exporter.h"
#include "history/history_manager.h"
#include "keyhook/hotkey_manager.h"
#include "models/model_manager.h"
#include "pipeline/cancel_binding.h"
#include "pipeline/cancellation.h"
#include "pipeline/feedback_sounds.h"
#include "pipeline/overlay/overlay_signals.h"
#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/paste/paste_job_service.h"
#include "pipeline/paste/text_paster.h"
#include "pipeline/paste_service.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/tray_icon.h"
#include "settings/settings_enums.h"
#include "settings/settings_store.h"
#include "shortcuts/shortcut_cancel_binding.h"
#include "transcription/model_manager_catalog.h"
#include "transcription/sondrel_engine.h"
#include "transcription/transcription_manager.h"
#include "util/clock.h"
#include "util/log.h"
#include "util/log_filter.h"

namespace murmel::app {
namespace {

constexpr std::string_view kOverlayTarget = "murmel_lib::overlay";

}  // namespace

// settings_ stays empty here; setup_app fills it from stores_ before anything that reads it.
Core::Core(const platform::Paths& paths, DesktopLayers desktop, std::shared_ptr<platform::MainLoop> main_loop,
           platform::AppState& state, CoreOptions options)
    : paths_(paths),
      desktop_(std::move(desktop)),
      main_loop_(std::move(main_loop)),
      state_(state),
      options_(std::move(options)),
      stores_(paths),
      events_(std::make_shared<platform::EventHub>()),
      runtime_(std::make_shared<platform::ThreadPoolRuntime>()) {}

Core::~Core() {
  // shut_down returns at once if it already ran, so an earlier call is not repeated. The wait that
  // follows lets queued tasks finish before the runtime goes.
  shut_down();
  // The managers live on in the application state (which holds their
  // services too) until it goes; here the running tasks end.
  runtime_->wait_idle();
}

void Core::register_services() {
  // Requires settings_ to be set, so this must run after the store opens in setup_app.
  state_.manage<platform::Store>(settings_);
  state_.manage<platform::Events>(events_);
  state_.manage<platform::TaskRuntime>(runtime_);
  state_.manage<platform::MainLoop>(main_loop_);
  state_.manage<platform::Clipboard>(desktop_.clipboard);
  state_.manage<platform::Consent>(desktop_.consent);
  // The device commands list through these.
  state_.manage<platform::AudioHost>(desktop_.audio_host);
  state_.manage<platform::SoundPlayer>(desktop_.sound_player);
  state_.manage<platform::Windows>(desktop_.windows);
  // The same windows layer is registered under two types, for general windows and for the
  // overlay's lookup.
  state_.manage<platform::OverlayWindowLookup>(desktop_.windows);
  // These four layers are optional, so their types may be missing from the state.
  if (desktop_.dialog) state_.manage<platform::Dialog>(desktop_.dialog);
  if (desktop_.opener) state_.manage<platform::Opener>(desktop_.opener);
  if (desktop_.autostart) state_.manage<platform::Autostart>(desktop_.autostart);
  if (desktop_.monitors) state_.manage<platform::Monitors>(desktop_.monitors);
  state_.manage<commands::MainWindow>(std::make_shared<MainWindowService>(state_));
  register_updater(state_, paths_);
}

// What a dictation reaches for once it runs: the shortcut sources, the
// cancel binding, the overlay and the input simulator's factory. Nothing
// here starts a shortcut or the simulator: the front end does that when
// onboarding is done.
void Core::register_dictation_services() {
  if (desktop_.global_shortcut) state_.manage<platform::GlobalShortcut>(desktop_.global_shortcut);
  if (desktop_.key_source) {
    state_.manage<tobrin_keys::InputSource>(desktop_.key_source);
    auto options = std::make_shared<tobrin_keys::ManagerOptions>();
    platform::AppState* app = &state_;
    // Our own paste's keys never press our hotkeys.
    options->listener.is_own_input = [app](const tobrin_keys::KeyboardRecord&) {
      return pipeline::paste::own_keys_in_flight(*app);
    };
    state_.manage<tobrin_keys::ManagerOptions>(options);
  }
  state_.manage<pipeline::CancelBinding>(std::make_shared<shortcuts::ShortcutCancelBinding>(state_));
  if (desktop_.make_input_simulator)
    state_.manage<commands::InputSimulatorFactory>(
        std::make_shared<InputSimulatorFactoryService>(desktop_.make_input_simulator));

  pipeline::overlay::OverlaySignals::Deps overlay;
  overlay.state = &state_;
  overlay.settings = settings_;
  overlay.windows = desktop_.windows;
  overlay.monitors = desktop_.monitors;
  overlay.events = events_;
  overlay.main_loop = main_loop_;
  // One OverlaySignals object is registered as itself and as the RecordingOverlay, and is also
  // wrapped for overlay placement.
  auto signals = std::make_shared<pipeline::overlay::OverlaySignals>(std::move(overlay));
  state_.manage<pipeline::overlay::OverlaySignals>(signals);
  state_.manage<pipeline::RecordingOverlay>(signals);
  state_.manage<commands::OverlayPlacement>(std::make_shared<OverlayPlacementService>(signals));
}

util::Status Core::setup_app(const SetupFlags& flags) {
  auto store = stores_.open(settings::settings_store_path());
  // On failure, nothing has been registered yet.
  if (!store) return util::fail("Failed to setup app: Failed to initialize store: " + store.error());
  settings_ = *store;
  register_services();

  platform::AppState* app = &state_;
  // The handler is installed before the main window is created, so that window's events reach
  // handle_window_event as well.
  desktop_.windows->set_event_handler(
      [app](platform::Window& window, platform::WindowEvent& event) { handle_window_event(*app, window, event); });
  const auto portable = platform::portable_data_dir().get();
  if (desktop_.install_pages)
    desktop_.install_pages(state_, *events_, flags.debug, main_window_config(portable).data_directory);
  if (auto main = desktop_.windows->create(main_window_config(portable)); !main)
    return util::fail("Failed to setup app: " + main.error());

  const auto stored = settings::get_settings(*settings_);
  // The debug flag forces level 5; otherwise the stored log level decides.
  const int level = flags.debug ? 5 : settings::log_level_number(stored.log_level);
  log::file_log_level().store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
  log::trace(kLibTarget, "File log level {}", level);

  register_dictation_services();
  // The coordinator goes in before initialize_core_logic, after the dictation services it may look
  // up.
  state_.manage(std::make_shared<pipeline::TranscriptionCoordinator>(state_));

  if (auto core = initialize_core_logic(); !core) return core;

  if (flags.no_tray) {
    // --no-tray hides the icon only when a tray control is registered.
    if (auto tray = state_.try_get<commands::TrayControl>()) tray->set_tray_visibility(false);
  }
  // Runs last, since it requires the model manager registered in initialize_core_logic.
  apply_start_visibility(flags);
  return util::ok();
}

void Core::apply_start_visibility(const SetupFlags& flags) {
  auto models = platform::require_or_abort<models::ModelManager>(state_);
  bool any_downloaded = false;
  // True as soon as one available model is downloaded.
  for (const auto& model : models->get_available_models()) any_downloaded = any_downloaded || model.is_downloaded;
  const auto stored = settings::get_settings(*settings_);
  StartVisibilityInputs inputs{stored.start_hidden, flags.start_hidden, stored.show_tray_icon, flags.no_tray,
                               any_downloaded};
  auto consent = desktop_.consent;
  const auto decision = decide_start_visibility(inputs, [consent](platform::ConsentHive hive, std::string_view key) {
    // Without a consent layer every permission reads as unknown.
    return consent ? platform::read_microphone_consent(*consent, hive, key) : platform::PermissionAccess::unknown;
  });
  switch (decision) {
    case StartVisibility::ShowForOnboarding:
      log::info(kLibTarget, "Windows microphone permissions are denied; forcing main window visible for onboarding");
      show_main_window(state_);
      return;
    case StartVisibility::Show:
      show_main_window(state_);
      return;
    case StartVisibility::HiddenIfTrayHost:
      break;
  }
  // With no way to wait for a tray host, a window that could stay hidden is shown at once.
  if (!desktop_.tray.wait_for_host) {
    show_main_window(state_);
    return;
  }
  // Hidden only if a tray icon can bring the window back: a desktop without
  // a notification area shows it after the wait.
  platform::AppState* app = &state_;
  desktop_.tray.wait_for_host(state_, kTrayHostWait, [app](bool present) {
    if (present) {
      log::debug(kLibTarget, "A notification area shows the tray icon; the main window stays hidden");
      return;
    }
    log::info(kLibTarget, "No notification area for the tray icon; showing the main window");
    show_main_window(*app);
  });
}

util::Status Core::initialize_core_logic() {
  auto feedback = std::make_shared<pipeline::FeedbackSounds>(settings_, paths_, desktop_.sound_player);
  // Registered before the managers below, so it stays registered even when a later step fails.
  state_.manage<pipeline::FeedbackSounds>(feedback);

  // Opens the microphone itself in always-on mode; a microphone that cannot
  // be opened is logged there and the stream stays closed until a dictation.
  audio::RecordingManagerServices recording;
  recording.settings = settings_;
  recording.paths = &paths_;
  recording.audio_host = desktop_.audio_host;
  recording.events = events_;
  recording.mute = desktop_.mute;
  recording.feedback = feedback;
  recording.clock = util::system_clock();
  auto recording_manager = std::make_shared<audio::AudioRecordingManager>(std::move(recording));

  // Model and history managers are created and checked before any manager is registered. A failure
  // here leaves only the feedback sounds added.
  auto model_manager = models::ModelManager::create(paths_, settings_, events_, options_.models);
  if (!model_manager) return util::fail("Failed to initialize model manager: " + model_manager.error());

  transcription::TranscriptionManagerDeps deps;
  deps.settings_store = settings_;
  deps.events = events_;
  // The transcription manager sees models through a catalog built on the model manager.
  deps.catalog = std::make_shared<transcription::ModelManagerCatalog>(*model_manager);
  deps.engine_loader = std::make_shared<transcription::SondrelEngineLoader>();
  auto transcription_manager = std::make_shared<transcription::TranscriptionManager>(std::move(deps));

  exporter_ = std::make_shared<history::MediaRecordingExporter>(*desktop_.clipboard);
  history::HistoryManager::Services history_services{settings_, events_, util::system_clock(), exporter_};
  auto history_manager =
      history::HistoryManager::create(paths_, platform::portable_data_dir(), std::move(history_services));
  if (!history_manager) return util::fail("Failed to initialize history manager: " + history_manager.error());

  // The accelerator setting is applied once, before the manager is made available to others.
  transcription_manager->apply_accelerator_setting();

  state_.manage<audio::AudioRecordingManager>(recording_manager);
  state_.manage<models::ModelManager>(*model_manager);
  state_.manage<transcription::TranscriptionManager>(transcription_manager);
  state_.manage<history::HistoryManager>(*history_manager);

  if (desktop_.tray.create) {
    auto windows = desktop_.windows;
    // Read at each call: true only when the main window exists and reports a light theme.
    auto light = [windows] {
      auto main = windows->get(kMainWindowLabel);
      if (!main) return false;
      auto theme = main->theme();
      return theme && *theme == platform::Theme::Light;
    };
    // A failed tray creation fails the whole setup.
    if (auto tray = desktop_.tray.create(state_, light); !tray)
      return util::fail("Failed to create tray icon: " + tray.error());
  }

  // The paste hands the overlay and the tray back to idle when it is done.
  auto paster = std::make_shared<pipeline::paste::TextPaster>(state_, settings_, desktop_.clipboard);
  // The RecordingOverlay must already be registered by register_dictation_services. The tray may
  // be absent and is then passed as null.
  state_.manage<pipeline::PasteService>(std::make_shared<pipeline::paste::PasteJobService>(
      main_loop_, paster, state_.require<pipeline::RecordingOverlay>(), state_.try_get<pipeline::TrayIcon>()));

  apply_autostart();
  create_overlay_window();
  log::debug(kLibTarget, "Core initialised");
  return util::ok();
}

void Core::apply_autostart() {
  auto autostart = platform::require_or_abort<platform::Autostart>(state_);
  // Success and failure alike are silent.
  if (settings::get_settings(*settings_).autostart_enabled)
    (void)autostart->enable();
  else
    (void)autostart->disable();
}

void Core::create_overlay_window() {
  auto signals = state_.require<pipeline::overlay::OverlaySignals>();
  // Without a position no overlay window is made; setup still succeeds.
  if (!signals->calculate_overlay_position()) {
    log::debug(kOverlayTarget, "Failed to determine overlay position, not creating overlay window");
    return;
  }
  auto created = desktop_.windows->create(overlay_window_config(platform::portable_data_dir().get()));
  if (!created) {
    log::debug(kOverlayTarget, "Failed to create recording overlay window: {}", created.error());
    return;
  }
  log::debug(kOverlayTarget, "Recording overlay window created successfully (hidden)");
}

void Core::shut_down() {
  // The flag makes a second call, such as the destructor after an explicit shut_down, do nothing.
  if (shut_down_) return;
  shut_down_ = true;
  // A recording in progress is dropped, and the microphone closed, so an
  // output we muted for it is never left muted.
  if (auto recorder = state_.try_get<audio::AudioRecordingManager>()) {
    // The microphone stream is stopped whether or not a recording was cancelled.
    if (recorder->is_recording()) pipeline::cancel_current_operation(state_);
    recorder->stop_microphone_stream();
  }
  if (auto coordinator = state_.try_get<pipeline::TranscriptionCoordinator>()) coordinator->shutdown();
  // The store saves a moment after a change; a change just before quit must reach the disk.
  if (auto flushed = stores_.flush_all(); !flushed)
    log::error(kLibTarget, "Failed to save the settings at exit: {}", flushed.error());
  if (desktop_.hand_over_clipboard) desktop_.hand_over_clipboard();
  log::debug(kLibTarget, "Shut down");
  // Flushed last so the messages written during shutdown reach the log.
  flush_logging();
}

}  // namespace murmel::app
