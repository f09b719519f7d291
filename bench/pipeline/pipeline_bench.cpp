// Two figures of the dictation pipeline, printed as plain text:
//  1. release of the shortcut -> text at the paste double, against the
//     engine's transcribe call (all three sessions) on the same samples,
//     with a stand-in whose encoder takes about as long as a real one;
//  2. the coordinator's post-to-action time over 10,000 presses.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/manager/audio_recording_manager.h"
#include "history/exports/media_recording_exporter.h"
#include "history/history_manager.h"
#include "pipeline/cancel_binding.h"
#include "pipeline/fake/recording_ui.h"
#include "pipeline/feedback_sounds.h"
#include "pipeline/paste_service.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/shortcut_action.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/tray_icon.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/thread_pool_runtime.h"
#include "settings/settings_store.h"
#include "support/speech_maker.h"
#include "transcription/sondrel_engine.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"

namespace fs = std::filesystem;
using namespace murmel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

class HeavyCatalog final : public transcription::ModelCatalog {
 public:
  explicit HeavyCatalog(fs::path dir) : dir_(std::move(dir)) {}
  std::optional<transcription::CatalogEntry> get_model_info(const std::string& id) const override {
    if (id != "heavy") return std::nullopt;
    transcription::CatalogEntry e;
    e.name = "Heavy";
    e.filename = "heavy";
    e.is_downloaded = true;
    e.is_directory = true;
    e.supported_languages = {"pt"};
    return e;
  }
  fs::path models_dir() const override { return dir_; }

 private:
  fs::path dir_;
};

std::vector<float> read_wav(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> samples(static_cast<std::size_t>(info.frames));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

int dictation_latency() {
  constexpr int kDictations = 8;
  platform::fake::TempPaths paths(fs::path(MURMEL_RESOURCES_DIR));
  platform::PortableDataDir portable;
  const auto clock = util::system_clock();
  auto store = platform::JsonFileStore::open(paths.root() / "data" / "settings_store.json");
  settings::update_settings(*store, [](settings::AppSettings& s) {
    s.app_language = "pt-BR";
    s.selected_model = "heavy";
    s.selected_language = "pt";
    s.push_to_talk = true;
    s.copy_audio_to_clipboard = false;
    s.model_unload_timeout = settings::ModelUnloadTimeout::Never;
  });
  const auto extra_buffer_ms = settings::get_settings(*store).extra_recording_buffer_ms;

  auto speech = test_support::make_portuguese_speech_float("O paciente refere dor no peito há dois dias.", 16000,
                                                           paths.root());
  if (!speech) {
    std::fprintf(stderr, "speech: %s\n", speech.error().c_str());
    return 1;
  }
  auto host = std::make_shared<platform::fake::FakeAudioHost>();
  platform::fake::FakeDeviceSpec device;
  device.name = "Mic";
  device.ranges = platform::fake::ranges_at(16000, 1);
  device.signal.interleaved = *speech;
  device.after = platform::fake::AfterSignal::Loop;
  auto microphone = host->add_device(device);

  auto events = std::make_shared<platform::fake::RecordingEvents>();
  auto player = std::make_shared<platform::fake::FakeSoundPlayer>(clock, 10ms);
  auto feedback = std::make_shared<pipeline::FeedbackSounds>(store, paths, player, portable);
  audio::RecordingManagerServices services{store, &paths, host, events,
                                           std::make_shared<platform::fake::FakeSystemMute>(), feedback, clock, {}, {}};
  auto recorder = std::make_shared<audio::AudioRecordingManager>(std::move(services));

  const fs::path models = paths.root() / "data" / "models";
  fs::create_directories(models);
  fs::copy(MURMEL_HEAVY_STANDIN, models / "heavy", fs::copy_options::recursive);
  transcription::TranscriptionManagerDeps deps{store, events, std::make_shared<HeavyCatalog>(models),
                                               std::make_shared<transcription::SondrelEngineLoader>(), clock};
  auto transcriber = std::make_shared<transcription::TranscriptionManager>(std::move(deps));
  platform::fake::FakeClipboard clipboard;
  auto history = history::HistoryManager::create(
      paths, portable, {store, events, clock, std::make_shared<history::MediaRecordingExporter>(clipboard)});
  if (!history) {
    std::fprintf(stderr, "history: %s\n", history.error().c_str());
    return 1;
  }

  auto timeline = std::make_shared<pipeline::fake::Timeline>();
  auto tray = std::make_shared<pipeline::fake::RecordingTray>(timeline);
  auto overlay = std::make_shared<pipeline::fake::RecordingOverlayDouble>(timeline);
  platform::ManualMainLoop loop;
  std::jthread main_thread([&](std::stop_token stop) {
    loop.set_main_thread(std::this_thread::get_id());
    while (!stop.stop_requested()) {
      if (loop.run_pending() == 0) std::this_thread::sleep_for(50us);
    }
  });
  auto paste = std::make_shared<pipeline::fake::RecordingPaste>(timeline, loop, overlay, tray);
  std::mutex mutex;
  std::condition_variable pasted_cv;
  std::optional<Clock::time_point> pasted_at;
  paste->on_paste([&](const std::string&) {
    std::lock_guard lock(mutex);
    pasted_at = Clock::now();
    pasted_cv.notify_all();
  });
  auto runtime = std::make_shared<platform::ThreadPoolRuntime>(2);

  {
    auto app = std::make_unique<platform::AppState>();
    app->manage<platform::Store>(store);
    app->manage<platform::Events>(events);
    app->manage<platform::TaskRuntime>(runtime);
    app->manage(feedback);
    app->manage<pipeline::TrayIcon>(tray);
    app->manage<pipeline::RecordingOverlay>(overlay);
    app->manage<pipeline::CancelBinding>(std::make_shared<pipeline::fake::RecordingCancelBinding>(timeline));
    app->manage<pipeline::PasteService>(paste);
    app->manage(recorder);
    app->manage(transcriber);
    app->manage(*history);
    auto coordinator = std::make_shared<pipeline::TranscriptionCoordinator>(*app, clock);
    app->manage(coordinator);

    std::vector<double> pipeline_ms;
    for (int i = 0; i <= kDictations; ++i) {
      {
        std::lock_guard lock(mutex);
        pasted_at.reset();
      }
      coordinator->send_input("transcribe", "ctrl+space", true, true);
      while (!coordinator->stage().is_recording()) std::this_thread::sleep_for(1ms);
      // About 2.5 s of speech, in real time.
      microphone->wait_buffers(microphone->buffers_delivered() + 250, 30s);
      const auto released = Clock::now();
      coordinator->send_input("transcribe", "ctrl+space", false, true);
      std::unique_lock lock(mutex);
      if (!pasted_cv.wait_for(lock, 60s, [&] { return pasted_at.has_value(); })) {
        std::fprintf(stderr, "dictation %d: nothing pasted\n", i);
        return 1;
      }
      if (i > 0) pipeline_ms.push_back(ms(*pasted_at - released) - static_cast<double>(extra_buffer_ms));
      lock.unlock();
      while (!coordinator->stage().is_idle()) std::this_thread::sleep_for(1ms);
    }
    runtime->wait_idle();
    coordinator->shutdown();

    // The engine alone on the samples each dictation stored.
    auto engine = transcription::SondrelEngineLoader().load(models / "heavy");
    if (!engine) {
      std::fprintf(stderr, "engine: %s\n", engine.error().c_str());
      return 1;
    }
    std::vector<fs::path> wavs;
    for (const auto& e : fs::directory_iterator((*history)->recordings_dir())) {
      if (e.path().extension() == ".wav") wavs.push_back(e.path());
    }
    std::sort(wavs.begin(), wavs.end());
    std::vector<double> engine_ms;
    for (std::size_t i = 1; i < wavs.size(); ++i) {  // the first dictation warmed up
      const auto samples = read_wav(wavs[i]);
      const auto began = Clock::now();
      auto text = (*engine)->transcribe(samples);
      engine_ms.push_back(ms(Clock::now() - began));
      if (!text) std::fprintf(stderr, "engine run: %s\n", text.error().c_str());
    }
    if (engine_ms.empty()) {
      std::fprintf(stderr, "no recordings stored\n");
      return 1;
    }
    const double pipeline_median = percentile(pipeline_ms, 0.5);
    const double engine_median = percentile(engine_ms, 0.5);
    std::printf("release -> paste, %zu dictations (extra buffer %llu ms subtracted): median %.1f ms, max %.1f ms\n",
                pipeline_ms.size(), static_cast<unsigned long long>(extra_buffer_ms), pipeline_median,
                *std::max_element(pipeline_ms.begin(), pipeline_ms.end()));
    std::printf("engine transcribe alone, same samples: median %.1f ms\n", engine_median);
    std::printf("ratio %.3f; goal: pipeline <= 1.05 x engine + 20 ms = %.1f ms: %s\n",
                pipeline_median / engine_median, 1.05 * engine_median + 20.0,
                pipeline_median <= 1.05 * engine_median + 20.0 ? "met" : "NOT met");
    app.reset();
  }
  main_thread = {};
  return 0;
}

// Starts nothing that records: the coordinator stays Idle after each start.
class SignallingAction final : public pipeline::ShortcutAction {
 public:
  void start(platform::AppState&, const std::string&, const std::string&) override {
    {
      std::lock_guard lock(mutex);
      at = Clock::now();
    }
    cv.notify_all();
  }
  void stop(platform::AppState&, const std::string&, const std::string&) override {}
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<Clock::time_point> at;
};

int coordinator_latency() {
  constexpr int kPresses = 10'000;
  platform::AppState app;
  auto action = std::make_shared<SignallingAction>();
  app.manage(std::make_shared<pipeline::ActionMap>(std::vector<pipeline::ActionMap::Entry>{{"transcribe", action}}));
  auto clock = std::make_shared<util::ManualClock>();
  std::vector<double> us;
  us.reserve(kPresses);
  {
    pipeline::TranscriptionCoordinator coordinator(app, clock);
    for (int i = 0; i < kPresses; ++i) {
      clock->advance(31ms);
      std::unique_lock lock(action->mutex);
      action->at.reset();
      lock.unlock();
      const auto posted = Clock::now();
      coordinator.send_input("transcribe", "F9", true, false);
      lock.lock();
      if (!action->cv.wait_for(lock, 5s, [&] { return action->at.has_value(); })) {
        std::fprintf(stderr, "press %d never reached the action\n", i);
        return 1;
      }
      us.push_back(std::chrono::duration<double, std::micro>(*action->at - posted).count());
    }
  }
  const double p99 = percentile(us, 0.99);
  std::printf("coordinator post -> action, %d presses: p50 %.1f us, p99 %.1f us, max %.1f us; goal p99 < 2 ms: %s\n",
              kPresses, percentile(us, 0.5), p99, *std::max_element(us.begin(), us.end()),
              p99 < 2000.0 ? "met" : "NOT met");
  return 0;
}

}  // namespace

int main() {
  log::set_level(spdlog::level::warn);
  if (int rc = coordinator_latency()) return rc;
  return dictation_latency();
}
