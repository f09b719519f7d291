#include "app/core.h"

#include "app/logging.h"
#include "audio/manager/audio_recording_manager.h"
#include "history/exports/media_recording_exporter.h"
#include "history/history_manager.h"
#include "models/model_manager.h"
#include "pipeline/feedback_sounds.h"
#include "settings/settings_enums.h"
#include "settings/settings_store.h"
#include "transcription/model_manager_catalog.h"
#include "transcription/sondrel_engine.h"
#include "transcription/transcription_manager.h"
#include "util/clock.h"
#include "util/log.h"
#include "util/log_filter.h"

namespace murmel::app {

Core::Core(const platform::Paths& paths, DesktopLayers desktop, std::shared_ptr<platform::MainLoop> main_loop,
           platform::AppState& state)
    : paths_(paths),
      desktop_(std::move(desktop)),
      main_loop_(std::move(main_loop)),
      state_(state),
      stores_(paths),
      events_(std::make_shared<platform::EventHub>()),
      runtime_(std::make_shared<platform::ThreadPoolRuntime>()) {}

Core::~Core() {
  // The managers live on in the application state (which holds their
  // services too) until it goes; here the running tasks end and the
  // settings reach the disk.
  runtime_->wait_idle();
  if (auto flushed = stores_.flush_all(); !flushed)
    log::error(kLibTarget, "Failed to save the settings at exit: {}", flushed.error());
}

util::Status Core::setup_app(const SetupFlags& flags) {
  auto store = stores_.open(settings::settings_store_path());
  if (!store) return util::fail("Failed to setup app: Failed to initialize store: " + store.error());
  settings_ = *store;
  state_.manage<platform::Store>(settings_);
  state_.manage<platform::Events>(events_);
  state_.manage<platform::TaskRuntime>(runtime_);
  state_.manage<platform::MainLoop>(main_loop_);
  state_.manage<platform::Clipboard>(desktop_.clipboard);
  state_.manage<platform::Consent>(desktop_.consent);
  // The device commands list through these.
  state_.manage<platform::AudioHost>(desktop_.audio_host);
  state_.manage<platform::SoundPlayer>(desktop_.sound_player);

  const auto stored = settings::get_settings(*settings_);
  const int level = flags.debug ? 5 : settings::log_level_number(stored.log_level);
  log::file_log_level().store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
  log::trace(kLibTarget, "File log level {}", level);

  // The dictation coordinator is registered here once the pipeline provides it.
  if (auto core = initialize_core_logic(); !core) return core;

  // The main window, the tray and the start-hidden and consent rules join
  // here with the window layer; until then a later launch finds no window.
  return util::ok();
}

util::Status Core::initialize_core_logic() {
  auto feedback = std::make_shared<pipeline::FeedbackSounds>(settings_, paths_, desktop_.sound_player);
  state_.manage<pipeline::FeedbackSounds>(feedback);

  audio::RecordingManagerServices recording;
  recording.settings = settings_;
  recording.paths = &paths_;
  recording.audio_host = desktop_.audio_host;
  recording.events = events_;
  recording.mute = desktop_.mute;
  recording.feedback = feedback;
  recording.clock = util::system_clock();
  auto recording_manager = std::make_shared<audio::AudioRecordingManager>(std::move(recording));

  auto model_manager = models::ModelManager::create(paths_, settings_, events_);
  if (!model_manager) return util::fail("Failed to initialize model manager: " + model_manager.error());

  transcription::TranscriptionManagerDeps deps;
  deps.settings_store = settings_;
  deps.events = events_;
  deps.catalog = std::make_shared<transcription::ModelManagerCatalog>(*model_manager);
  deps.engine_loader = std::make_shared<transcription::SondrelEngineLoader>();
  auto transcription_manager = std::make_shared<transcription::TranscriptionManager>(std::move(deps));

  exporter_ = std::make_shared<history::MediaRecordingExporter>(*desktop_.clipboard);
  history::HistoryManager::Services history_services{settings_, events_, util::system_clock(), exporter_};
  auto history_manager =
      history::HistoryManager::create(paths_, platform::portable_data_dir(), std::move(history_services));
  if (!history_manager) return util::fail("Failed to initialize history manager: " + history_manager.error());

  transcription_manager->apply_accelerator_setting();

  state_.manage<audio::AudioRecordingManager>(recording_manager);
  state_.manage<models::ModelManager>(*model_manager);
  state_.manage<transcription::TranscriptionManager>(transcription_manager);
  state_.manage<history::HistoryManager>(*history_manager);
  log::debug(kLibTarget, "Core initialised");
  return util::ok();
}

}  // namespace murmel::app
