/*
 * Measures a push-to-talk dictation from the key release to the text at the paste double, against
 * the same engine transcribing the same samples alone. The real recording manager, transcription
 * manager, history and coordinator run on fake audio, clipboard, tray and overlay, while Timed
 * wrappers stamp StepMarks at each hand-off. Each round presses, lets about 2.5 s of looping
 * speech in, releases at a random point of the device buffer, waits for the paste and for idle,
 * then times the standalone engine after a comparable rest. print_report turns the rounds into
 * min, median and max rows, per-step times and sign-test verdicts on the goal.
 */
#include "dictation_latency.h"

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_recorder.h"
#include "audio/manager/audio_recording_manager.h"
#include "bench_stats.h"
#include "history/exports/media_recording_exporter.h"
#include "history/history_manager.h"
#include "pipeline/cancel_binding.h"
#include "pipeline/fake/recording_ui.h"
#include "pipeline/feedback_sounds.h"
#include "pipeline/paste_service.h"
#include "pipeline/recording_overlay.h"
#include "pipeline/shortcut_actions.h"
#include "pipeline/transcription_coordinator.h"
#include "pipeline/tray_icon.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/thread_pool_runtime.h"
#include "settings/settings_store.h"
#include "step_probes.h"
#include "support/speech_maker.h"
#include "transcription/hunspell_dictionaries.h"
#include "transcription/sondrel_engine.h"
#include "transcription/transcription_manager.h"

namespace murmel::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Catalogue that knows only the id "heavy": a downloaded directory model for Portuguese, found
// under the folder given at construction, where dictation_latency copies the model.
class StandInCatalog final : public transcription::ModelCatalog {
 public:
  explicit StandInCatalog(fs::path dir) : dir_(std::move(dir)) {}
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

// Polls the predicate every 1 ms and gives false once the deadline has passed with it still false,
// so a wait can overrun by one sleep.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// One step of the road from the release to the paste: from one mark to the next.
struct Step {
  const char* name;
  Mark from;
  Mark to;
};

// Each step's end mark is the next step's start, so the steps chain from Released to Pasted and,
// when every mark arrives, add up to the release-to-paste time.
constexpr Step kSteps[] = {
    {"coordinator hand-off (release -> stop action)", Mark::Released, Mark::StopEntered},
    {"stop action, task start (runtime, settings, unmute)", Mark::StopEntered, Mark::RecorderStopEntered},
    {"recorder stop: wait for the device's next buffer", Mark::RecorderStopEntered, Mark::EndOfStreamBuffer},
    {"recorder stop: end of stream to samples (VAD flush)", Mark::EndOfStreamBuffer, Mark::RecorderStopReturned},
    {"to the stream close", Mark::RecorderStopReturned, Mark::CloseEntered},
    {"stream close (worker and device)", Mark::CloseEntered, Mark::CloseReturned},
    {"samples to the engine (padding, copy, settings)", Mark::CloseReturned, Mark::EngineEntered},
    {"engine transcribe (in the pipeline)", Mark::EngineEntered, Mark::EngineReturned},
    {"engine slot, settings (engine -> correction)", Mark::EngineReturned, Mark::CorrectionBegins},
    {"correction, unload check, script conversion", Mark::CorrectionBegins, Mark::HistorySpawned},
    {"history spawn -> paste request", Mark::HistorySpawned, Mark::PasteRequested},
    {"main-loop wake-up (paste request -> paste double)", Mark::PasteRequested, Mark::Pasted},
};

struct Round {
  double pipeline_ms = 0;  // release -> paste double, extra buffer subtracted
  double engine_alone_ms = 0;
  double engine_in_pipeline_ms = 0;
  double audio_s = 0;  // the recording's length
  // Time inside the stop action, StopEntered to StopReturned; printed as a sub-row of the step
  // that starts at StopEntered.
  double stop_action_ms = 0;
  // The time marks reports for handing out the spell checker; printed under the step that starts
  // at CorrectionBegins.
  double spelling_ms = 0;
  // One entry per kSteps element, in the same order; print_report reads it by that position.
  std::vector<double> steps_ms;
};

// Columns are min, nearest-rank median and max; an empty list shows 0.0 in each.
void print_row(const char* name, const std::vector<double>& values) {
  std::printf("  %-52s %8.1f %8.1f %8.1f\n", name, min_of(values), median(values), max_of(values));
}

// Met when the whole 95 % interval of the median margin is at or below zero,
// not met when it is all above; otherwise the noise does not allow a verdict.
void print_verdict(const char* what, const std::vector<double>& margins) {
  // For example, an interval of [-3.0, +1.2] gives undecided and [-5.0, -0.4] gives met.
  const Interval interval = median_interval(margins);
  const char* verdict = interval.high <= 0.0  ? "met"
                        : interval.low > 0.0 ? "NOT met"
                                             : "undecided (the interval spans 0: more rounds or a quieter machine)";
  std::printf("  %s: median %+.1f ms, 95%% interval [%+.1f, %+.1f] ms: %s\n", what, median(margins), interval.low,
              interval.high, verdict);
}

void print_report(const std::vector<Round>& rounds, int warmups, std::uint64_t extra_buffer_ms) {
  std::vector<double> audio, pipeline, alone, in_pipeline, overhead, differences, ratios, engine_ratios, margins;
  std::vector<double> stop_action, spelling;
  for (const auto& r : rounds) {
    audio.push_back(r.audio_s);
    pipeline.push_back(r.pipeline_ms);
    alone.push_back(r.engine_alone_ms);
    in_pipeline.push_back(r.engine_in_pipeline_ms);
    overhead.push_back(r.pipeline_ms - r.engine_in_pipeline_ms);
    differences.push_back(r.pipeline_ms - r.engine_alone_ms);
    ratios.push_back(r.pipeline_ms / r.engine_alone_ms);
    engine_ratios.push_back(r.engine_in_pipeline_ms / r.engine_alone_ms);
    // A positive margin is over the goal: with the engine alone at 400 ms the budget is 1.05 × 400
    // + 20 = 440 ms, so a pipeline of 450 ms gives +10.
    margins.push_back(r.pipeline_ms - (1.05 * r.engine_alone_ms + 20.0));
    stop_action.push_back(r.stop_action_ms);
    spelling.push_back(r.spelling_ms);
  }
  std::printf("dictation: %zu rounds of (pipeline dictation, engine alone on its samples), %d untimed warm-ups; "
              "extra buffer %llu ms subtracted\n",
              rounds.size(), warmups, static_cast<unsigned long long>(extra_buffer_ms));
  std::printf("  %-52s %8s %8s %8s\n", "ms", "min", "median", "max");
  print_row("recording length (s)", audio);
  print_row("release -> text at the paste double", pipeline);
  print_row("engine transcribe alone, same samples", alone);
  print_row("engine transcribe inside the pipeline", in_pipeline);
  print_row("pipeline - its own engine call (our overhead)", overhead);
  print_row("pipeline - engine alone, paired", differences);
  std::printf("  paired ratio pipeline / engine alone: median %.3f (min %.3f, max %.3f)\n", median(ratios),
              min_of(ratios), max_of(ratios));
  std::printf("  paired ratio engine inside the pipeline / engine alone: median %.3f (min %.3f, max %.3f)\n",
              median(engine_ratios), min_of(engine_ratios), max_of(engine_ratios));
  std::printf("steps from the release to the paste double (ms):\n");
  std::printf("  %-52s %8s %8s %8s\n", "", "min", "median", "max");
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    std::vector<double> values;
    // Every kept round pushed exactly one value per step, so steps_ms[i] exists in each.
    for (const auto& r : rounds) values.push_back(r.steps_ms[i]);
    print_row(kSteps[i].name, values);
    if (kSteps[i].from == Mark::StopEntered) print_row("  of which the stop action itself", stop_action);
    if (kSteps[i].from == Mark::CorrectionBegins) print_row("  of which handing out the spell checker", spelling);
  }
  std::vector<double> margins_inside;
  // The same budget against the engine call timed inside the dictation, which tells our own
  // overhead apart from the engine running slower inside the pipeline.
  for (const auto& r : rounds) margins_inside.push_back(r.pipeline_ms - (1.05 * r.engine_in_pipeline_ms + 20.0));
  std::printf("goal: release -> paste <= 1.05 x engine alone + 20 ms (medians %.1f ms against %.1f ms)\n",
              median(pipeline), 1.05 * median(alone) + 20.0);
  print_verdict("paired margin, pipeline - (1.05 x engine alone + 20)", margins);
  print_verdict("same margin against the engine call inside the dictation", margins_inside);
}

}  // namespace

int dictation_latency(const DictationBenchOptions& options) {
  platform::fake::TempPaths paths(fs::path(MURMEL_RESOURCES_DIR));
  platform::PortableDataDir portable;
  const auto clock = util::system_clock();
  auto store = platform::JsonFileStore::open(paths.root() / "data" / "settings_store.json");
  // Push-to-talk makes the release end the recording, and an unload timeout of Never keeps the
  // model loaded between rounds.
  settings::update_settings(*store, [](settings::AppSettings& s) {
    s.app_language = "pt-BR";
    s.selected_model = "heavy";
    s.selected_language = "pt";
    s.push_to_talk = true;
    s.copy_audio_to_clipboard = false;
    s.model_unload_timeout = settings::ModelUnloadTimeout::Never;
  });
  // Read back from the store after the update; each round's pipeline time has this value
  // subtracted.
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
  // The signal loops, so the device keeps delivering speech however long a round records.
  device.after = platform::fake::AfterSignal::Loop;
  auto microphone = host->add_device(device);

  auto marks = std::make_shared<StepMarks>();
  auto events = std::make_shared<platform::fake::RecordingEvents>();
  auto player = std::make_shared<platform::fake::FakeSoundPlayer>(clock, 10ms);
  auto feedback = std::make_shared<pipeline::FeedbackSounds>(store, paths, player, portable);
  // The audio host, and through wrap_recorder each recorder the manager makes, are wrapped so that
  // their calls stamp the shared marks.
  audio::RecordingManagerServices services{store, &paths, std::make_shared<TimedAudioHost>(host, marks), events,
                                           std::make_shared<platform::fake::FakeSystemMute>(), feedback, clock, {}, {}};
  services.wrap_recorder = [marks](std::unique_ptr<audio::AudioRecorder> recorder) -> std::unique_ptr<audio::Recorder> {
    return std::make_unique<TimedRecorder>(std::move(recorder), marks);
  };
  auto recorder = std::make_shared<audio::AudioRecordingManager>(std::move(services));

  const fs::path models = paths.root() / "data" / "models";
  fs::create_directories(models);
  // The model is copied into models/heavy, where StandInCatalog points and from where the
  // standalone engine later loads.
  fs::copy(options.model, models / "heavy", fs::copy_options::recursive);
  transcription::TranscriptionManagerDeps deps{
      store,
      events,
      std::make_shared<StandInCatalog>(models),
      std::make_shared<TimedEngineLoader>(std::make_shared<transcription::SondrelEngineLoader>(), marks),
      clock,
      std::make_shared<TimedSpellCheckers>(std::make_shared<transcription::HunspellDictionaries>(), marks)};
  auto transcriber = std::make_shared<transcription::TranscriptionManager>(std::move(deps));
  platform::fake::FakeClipboard clipboard;
  auto history = history::HistoryManager::create(
      paths, portable, {store, events, clock, std::make_shared<history::MediaRecordingExporter>(clipboard)});
  if (!history) {
    std::fprintf(stderr, "history: %s\n", history.error().c_str());
    return 1;
  }

  // The program's own main loop, on a thread of its own, runs the paste double.
  auto timeline = std::make_shared<pipeline::fake::Timeline>();
  // Tray, overlay, cancel binding and paste doubles all share one timeline.
  auto tray = std::make_shared<pipeline::fake::RecordingTray>(timeline);
  auto overlay = std::make_shared<pipeline::fake::RecordingOverlayDouble>(timeline);
  platform::GlibMainLoop loop;
  // The loop runs on its own thread, so the paste double's work waits on a real main-loop wake-up,
  // which the last step measures.
  std::jthread main_thread([&loop] { loop.run(); });
  auto paste = std::make_shared<pipeline::fake::RecordingPaste>(timeline, loop, overlay, tray);
  // Pasted is stamped when the paste double receives the text; the bench thread waits on this
  // mark.
  paste->on_paste([marks](const std::string&) { marks->mark(Mark::Pasted); });
  auto runtime = std::make_shared<platform::ThreadPoolRuntime>(2);

  // Loaded apart from the pipeline's, on the same folder and the same process environment.
  auto engine_alone = transcription::SondrelEngineLoader().load(models / "heavy");
  if (!engine_alone) {
    std::fprintf(stderr, "engine: %s\n", engine_alone.error().c_str());
    return 1;
  }

  int rc = 0;
  {
    // Everything the coordinator and actions look up is registered on app before the coordinator
    // is built from it.
    auto app = std::make_unique<platform::AppState>();
    app->manage<platform::Store>(store);
    app->manage<platform::Events>(events);
    app->manage<platform::TaskRuntime>(std::make_shared<TimedRuntime>(runtime, marks));
    app->manage(feedback);
    app->manage<pipeline::TrayIcon>(tray);
    app->manage<pipeline::RecordingOverlay>(overlay);
    app->manage<pipeline::CancelBinding>(std::make_shared<pipeline::fake::RecordingCancelBinding>(timeline));
    app->manage<pipeline::PasteService>(std::make_shared<TimedPaste>(paste, marks));
    // Wrapped in TimedAction with the shared marks, which supply the stop action's times.
    app->manage(std::make_shared<pipeline::ActionMap>(std::vector<pipeline::ActionMap::Entry>{
        {"transcribe", std::make_shared<TimedAction>(std::make_shared<pipeline::TranscribeAction>(), marks)}}));
    app->manage(recorder);
    app->manage(transcriber);
    app->manage(*history);
    auto coordinator = std::make_shared<pipeline::TranscriptionCoordinator>(*app, clock);
    app->manage(coordinator);

    std::vector<Round> rounds;
    std::mt19937 phase(17);  // the same offsets in every run
    // 0 to 9,999 µs covers one whole 10 ms device buffer.
    std::uniform_int_distribution<int> release_phase_us(0, 9'999);
    std::optional<double> first_dictation_ms;
    double first_spelling_ms = 0.0;
    double first_prepared_ms = 0.0;
    // The first options.warmups dictations run in full but are not kept; a failure at any point
    // sets rc to 1 and leaves the loop.
    for (int i = 0; i < options.warmups + options.rounds; ++i) {
      // Marks are cleared each round, so waits and step times see only this dictation.
      marks->reset();
      coordinator->send_input("transcribe", "ctrl+space", true, true);
      if (!wait_until([&] { return coordinator->stage().is_recording(); }, 10s)) {
        std::fprintf(stderr, "dictation %d: the recording did not start\n", i);
        rc = 1;
        break;
      }
      // About 2.5 s of speech, in real time. A hand lets go at any point of
      // the device's 10 ms buffer, not just after one has arrived.
      microphone->wait_buffers(microphone->buffers_delivered() + 250, 30s);
      std::this_thread::sleep_for(std::chrono::microseconds(release_phase_us(phase)));
      // Released is stamped just before the release input, so the coordinator's hand-off counts in
      // the pipeline time.
      marks->mark(Mark::Released);
      coordinator->send_input("transcribe", "ctrl+space", false, true);
      if (!marks->wait_for(Mark::Pasted, 60s)) {
        std::fprintf(stderr, "dictation %d: nothing pasted\n", i);
        rc = 1;
        break;
      }
      // The history task (WAV, M4A, database) ends before the engine runs alone.
      if (!wait_until([&] { return coordinator->stage().is_idle(); }, 10s)) {
        std::fprintf(stderr, "dictation %d: the coordinator did not return to idle\n", i);
        rc = 1;
        break;
      }
      // Also waits for the pool's tasks to end, so none overlaps the standalone engine call.
      runtime->wait_idle();

      // The pipeline's engine call comes after seconds of recording, with
      // ONNX Runtime's pool threads asleep; the call alone gets the same rest.
      const auto samples = marks->samples();
      // At 16 kHz, 16 samples make one millisecond, so the rest lasts as long as the recording:
      // 40,000 samples sleep 2,500 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(samples.size() / 16));
      const auto began = Clock::now();
      auto text = (*engine_alone)->transcribe(samples);
      const double alone_ms = to_ms(Clock::now() - began);
      if (!text) {
        std::fprintf(stderr, "engine alone: %s\n", text.error().c_str());
        rc = 1;
        break;
      }
      // Only the first dictation's figures feed the start-up line, even though it is a warm-up;
      // with zero warm-ups it is also the first kept round.
      if (i == 0) {
        first_dictation_ms = to_ms(*marks->at(Mark::Pasted) - *marks->at(Mark::Released));
        first_spelling_ms = to_ms(marks->spelling());
        first_prepared_ms = to_ms(marks->spelling_before_engine());
      }
      if (i < options.warmups) continue;

      auto at = [&](Mark m) { return marks->at(m); };
      Round round;
      // With the paste 1,480 ms after the release and an extra buffer of 100 ms, the round counts
      // 1,380 ms.
      round.pipeline_ms = to_ms(*at(Mark::Pasted) - *at(Mark::Released)) - static_cast<double>(extra_buffer_ms);
      round.engine_alone_ms = alone_ms;
      // Recording length in seconds from the 16 kHz sample count.
      round.audio_s = static_cast<double>(samples.size()) / 16000.0;
      round.engine_in_pipeline_ms = to_ms(*at(Mark::EngineReturned) - *at(Mark::EngineEntered));
      round.stop_action_ms = to_ms(*at(Mark::StopReturned) - *at(Mark::StopEntered));
      round.spelling_ms = to_ms(marks->spelling());
      // A mark that did not come (no stream to close in always-on mode)
      // gives its steps no time; the next step starts from the last mark seen.
      Clock::time_point last = *at(Mark::Released);
      for (const auto& step : kSteps) {
        const auto to = at(step.to);
        if (!to) {
          round.steps_ms.push_back(0.0);
          continue;
        }
        round.steps_ms.push_back(to_ms(*to - last));
        last = *to;
      }
      rounds.push_back(std::move(round));
    }
    // Lets the pool's tasks from the last round finish before the coordinator shuts down.
    runtime->wait_idle();
    coordinator->shutdown();
    if (rc == 0 && first_dictation_ms) {
      // An empty paste list prints an empty text rather than reading front().
      const auto pasted = paste->pasted();
      std::printf("first dictation after start-up (untimed warm-up): \"%s\", release -> paste %.1f ms, of which "
                  "handing out the spell checker %.1f ms (asked before the engine call: %.1f ms)\n",
                  pasted.empty() ? "" : pasted.front().c_str(), *first_dictation_ms, first_spelling_ms,
                  first_prepared_ms);
    }
    // The report is printed only when every dictation succeeded.
    if (rc == 0) print_report(rounds, options.warmups, extra_buffer_ms);
    // app and everything it holds are released while the main loop still runs; the loop is stopped
    // and its thread joined only afterwards.
    app.reset();
  }
  loop.exit(0);
  main_thread.join();
  return rc;
}

}  // namespace murmel::bench
