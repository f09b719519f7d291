// The manager's model state: events of loads and unloads, the engine slot and
// its lock, the unload-after-use rule, the accelerator hand-over, transcribe.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "manager_fixture.h"
#include "transcription/model_status_commands.h"
#include "util/log.h"

namespace murmel::transcription::testing {
namespace {

using settings::AppSettings;
using settings::ModelUnloadTimeout;
using Outcome = FakeLoader::Outcome;


// Adds nothing to ManagerTest and only gives these tests their own suite name; EngineInUse below
// derives from it.
class TranscriptionManagerTest : public ManagerTest {};

// Even with no model loaded, a manual unload sends exactly one "unloaded" event with every field
// null and writes both debug lines; the fake clock makes the timing read 0ms.
TEST_F(TranscriptionManagerTest, UnloadWithNothingLoadedStillAnnounces) {
  auto manager = make_manager();
  log::Capture logs;
  unload_model_manually(*manager);
  ASSERT_EQ(state_payloads().size(), 1u);
  EXPECT_EQ(state_payloads()[0].dump(), R"({"event_type":"unloaded","model_id":null,"model_name":null,"error":null})");
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Starting to unload model"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Model unloaded manually (took 0ms)"));
}

TEST_F(TranscriptionManagerTest, LoadAndUnloadReportEveryChange) {
  install_model("m1", "Model One");
  install_model("m2", "Model Two");
  auto manager = make_manager();
  EXPECT_EQ(get_model_load_status(*manager).to_json().dump(), R"({"is_loaded":false,"current_model":null})");

  log::Capture logs;
  // The loading_started event already carries the id but still has a null model_name; the name
  // only appears in loading_completed.
  ASSERT_TRUE(manager->load_model("m1").ok());
  EXPECT_EQ(state_payloads()[0].dump(),
            R"({"event_type":"loading_started","model_id":"m1","model_name":null,"error":null})");
  EXPECT_EQ(state_payloads()[1].dump(),
            R"({"event_type":"loading_completed","model_id":"m1","model_name":"Model One","error":null})");
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Starting to load model: m1"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Successfully loaded transcription model: m1 (took 0ms)"));
  EXPECT_EQ(get_model_load_status(*manager).to_json().dump(), R"({"is_loaded":true,"current_model":"m1"})");
  // The loader receives the model's folder under models_dir, which differs from the id passed to
  // load_model.
  EXPECT_EQ(loader->script->loaded.back(), models_dir() / "m1-folder");

  // A load over a loaded model releases the old engine.
  ASSERT_TRUE(manager->load_model("m2").ok());
  // built counts every engine constructed and alive counts those not yet destroyed, so 2 built
  // with 1 alive shows that loading m2 destroyed m1's engine.
  EXPECT_EQ(loader->script->built, 2);
  EXPECT_EQ(loader->script->alive, 1);
  EXPECT_EQ(manager->get_current_model(), "m2");

  manager->unload_model();
  EXPECT_EQ(loader->script->alive, 0);
  EXPECT_EQ(get_model_load_status(*manager).to_json().dump(), R"({"is_loaded":false,"current_model":null})");
  EXPECT_EQ(state_events(), (std::vector<std::string>{"loading_started", "loading_completed", "loading_started",
                                                      "loading_completed", "unloaded"}));
}

// Both failure modes are tried against an already loaded model, with the events cleared first so
// the last payload belongs to the failed load.
TEST_F(TranscriptionManagerTest, FailedLoadKeepsThePreviousEngine) {
  install_model();
  auto manager = make_manager();
  ASSERT_TRUE(manager->load_model("m1").ok());
  events->clear();

  // Fail makes the loader return an error and Throw makes it throw; both must end as the same kind
  // of message, prefixed with the engine kind and id, and as a loading_failed event that already
  // knows the model name.
  for (Outcome outcome : {Outcome::Fail, Outcome::Throw}) {
    loader->outcome = outcome;
    auto status = manager->load_model("m1");
    ASSERT_FALSE(status.ok());
    const std::string expected = outcome == Outcome::Fail
                                     ? "Failed to load parakeet model m1: io error: No such file or directory (os error 2)"
                                     : "Failed to load parakeet model m1: loader exploded";
    EXPECT_EQ(status.error(), expected);
    EXPECT_EQ(state_payloads().back()["event_type"], "loading_failed");
    EXPECT_EQ(state_payloads().back()["model_name"], "Model One");
    EXPECT_EQ(state_payloads().back()["error"], expected);
    // After either failure the earlier engine is still in the slot, so a failed reload does not
    // leave the user without a model.
    EXPECT_TRUE(manager->is_loaded());
    EXPECT_EQ(manager->get_current_model(), "m1");
  }
}

// The thread throws while it still holds the slot from lock_engine, which leaves the engine lock
// poisoned for every later caller.
TEST_F(TranscriptionManagerTest, PoisonedEngineLockWarnsOnEveryLaterLock) {
  auto manager = make_manager();
  std::thread([&] {
    try {
      auto slot = manager->lock_engine();
      throw std::runtime_error("failed while holding the engine");
    } catch (const std::runtime_error&) {
    }
  }).join();

  log::Capture logs;
  (void)manager->is_loaded();
  manager->unload_model();
  int warnings = 0;
  for (const auto& r : logs.records())
    if (r.level == spdlog::level::warn && r.message == "Engine mutex was poisoned by a previous panic, recovering") {
      ++warnings;
    }
  EXPECT_EQ(warnings, 2);
  // The unload still goes ahead through the recovered lock and sends its single event.
  EXPECT_EQ(state_events(), std::vector<std::string>{"unloaded"});
}

// Only Immediately together with a loaded engine unloads; Immediately with nothing loaded sends no
// event and writes no line, and every other timeout keeps the engine.
TEST_F(TranscriptionManagerTest, ImmediateUnloadOnlyWithTheSettingAndAnEngine) {
  struct Row {
    ModelUnloadTimeout setting;
    bool loaded;
    bool unloads;
  };
  install_model();
  for (const Row& r : {Row{ModelUnloadTimeout::Immediately, true, true}, Row{ModelUnloadTimeout::Immediately, false, false},
                       Row{ModelUnloadTimeout::Min5, true, false}, Row{ModelUnloadTimeout::Never, true, false},
                       Row{ModelUnloadTimeout::Sec5, true, false}}) {
    change_settings([&](AppSettings& s) { s.model_unload_timeout = r.setting; });
    // A fresh manager for each row, made after the setting changes, so no loaded state carries
    // over from the previous row.
    auto manager = make_manager();
    if (r.loaded) {
      ASSERT_TRUE(manager->load_model("m1").ok());
    }
    // Clears the load events so the count below sees only what maybe_unload_immediately sends.
    events->clear();
    log::Capture logs;
    // The reason string is echoed at the end of the info line checked below.
    manager->maybe_unload_immediately("cancellation");
    EXPECT_EQ(manager->is_loaded(), r.loaded && !r.unloads) << settings::stored_text(r.setting);
    EXPECT_EQ(events->count("model-state-changed"), r.unloads ? 1u : 0u);
    EXPECT_EQ(logs.contains(spdlog::level::info, "Immediately unloading model after cancellation"), r.unloads);
  }
}

TEST_F(TranscriptionManagerTest, AcceleratorSettingReachesTheLoader) {
  // The manager reads the accelerator from the settings and passes it to the loader; the log line
  // uses the lower-case stored name.
  change_settings([](AppSettings& s) { s.ort_accelerator = settings::OrtAcceleratorSetting::DirectMl; });
  auto manager = make_manager();
  log::Capture logs;
  manager->apply_accelerator_setting();
  EXPECT_EQ(loader->accelerator_, settings::OrtAcceleratorSetting::DirectMl);
  EXPECT_TRUE(logs.contains(spdlog::level::info, "ORT accelerator set to: directml"));
}

TEST_F(TranscriptionManagerTest, TranscribeCorrectsTheTextAndLogsOnlyItsLength) {
  install_model();
  change_settings([](AppSettings& s) { s.custom_words = settings::default_custom_words(); });
  {
    std::lock_guard lock(loader->script->mutex);
    loader->script->run = [](std::span<const float> samples) -> util::Result<std::string> {
      // Any length other than kSpeech's 16000 samples makes the script fail, so the text check
      // also proves the audio reaches the engine unchanged.
      if (samples.size() != 16000) return util::fail("wrong sample count");
      return std::string("hmm, paciente fez ultra sonografia hoje");
    };
  }
  auto manager = make_manager();
  ASSERT_TRUE(manager->load_model("m1").ok());

  log::Capture logs;
  auto text = manager->transcribe(kSpeech);
  ASSERT_TRUE(text.ok()) << text.error();
  // The filler "hmm," is dropped and the custom words join "ultra sonografia"; the 34 logged is
  // the corrected text's length: 8+1+3+1+16+1+4.
  EXPECT_EQ(*text, "paciente fez ultrassonografia hoje");
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Audio vector length: 16000"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Transcription completed in 0ms"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Transcription result: 34 characters"));
  // spdlog levels rise from trace through debug, so this checks debug and above; the dictated
  // words may appear only at trace.
  for (const auto& r : logs.records())
    if (r.level >= spdlog::level::debug) {
      EXPECT_EQ(r.message.find("paciente"), std::string::npos) << r.message;
    }
  EXPECT_TRUE(logs.contains(spdlog::level::trace, "paciente fez ultrassonografia hoje"));
  // Engine back in its slot.
  EXPECT_TRUE(manager->is_loaded());
  // alive stays at 1 because transcribe puts the same engine back rather than building a new one.
  EXPECT_EQ(loader->script->alive, 1);

  // translate_to_english is read on each call; the timing varies, so only the prefix and the
  // "(translated)" suffix are matched.
  change_settings([](AppSettings& s) { s.translate_to_english = true; });
  logs.clear();
  ASSERT_TRUE(manager->transcribe(kSpeech).ok());
  bool translated = false;
  for (const auto& r : logs.records())
    translated |= r.message.starts_with("Transcription completed in") && r.message.ends_with("ms (translated)");
  EXPECT_TRUE(translated);
}

// The engine returns only filler and punctuation; once the text steps strip it, the result is an
// empty success with its own info line.
TEST_F(TranscriptionManagerTest, TextEmptiedByTheStepsIsAnEmptyResult) {
  install_model();
  {
    std::lock_guard lock(loader->script->mutex);
    loader->script->run = [](std::span<const float>) -> util::Result<std::string> { return std::string(" Hmm,  hm. "); };
  }
  auto manager = make_manager();
  ASSERT_TRUE(manager->load_model("m1").ok());
  log::Capture logs;
  auto text = manager->transcribe(kSpeech);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "");
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Transcription result is empty"));
}

TEST_F(TranscriptionManagerTest, EmptySamplesReturnAtOnceAndApplyTheUnloadRule) {
  install_model();
  change_settings([](AppSettings& s) { s.model_unload_timeout = ModelUnloadTimeout::Immediately; });
  auto manager = make_manager();
  ASSERT_TRUE(manager->load_model("m1").ok());
  // An empty span returns "" without running the engine, yet the Immediately rule still unloads
  // the model.
  auto text = manager->transcribe({});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "");
  EXPECT_FALSE(manager->is_loaded());
  EXPECT_EQ(state_events().back(), "unloaded");

  // Also while a background load runs: no wait.
  loader->load_gate.close();
  manager->initiate_model_load();
  ASSERT_TRUE(loader->load_gate.wait_for_arrivals(1));
  EXPECT_EQ(manager->transcribe({}).value_or("x"), "");
  // Lets the blocked load finish so the fixture can tear down.
  loader->load_gate.open();
}

TEST_F(TranscriptionManagerTest, TranscribeFailures) {
  install_model();
  auto manager = make_manager();
  // With no engine loaded, transcribe fails at once with a fixed message.
  auto result = manager->transcribe(kSpeech);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Model is not loaded for transcription.");

  ASSERT_TRUE(manager->load_model("m1").ok());
  {
    std::lock_guard lock(loader->script->mutex);
    loader->script->run = [](std::span<const float>) -> util::Result<std::string> {
      return util::fail("inference error: No transcription result returned");
    };
  }
  log::Capture logs;
  result = manager->transcribe(kSpeech);
  ASSERT_FALSE(result.ok());
  // An error returned by the engine gets the engine-kind prefix, and the engine stays in the slot,
  // unlike the thrown case below.
  EXPECT_EQ(result.error(), "Parakeet transcription failed: inference error: No transcription result returned");
  // An engine error leaves the engine loaded, and logs no timing.
  EXPECT_TRUE(manager->is_loaded());
  EXPECT_EQ(manager->get_current_model(), "m1");
  // Checks at every level, so no timing line was written at all.
  EXPECT_FALSE(logs.contains("Transcription completed"));
}

TEST_F(TranscriptionManagerTest, BrokenEngineIsDiscardedAndReloadedNextTime) {
  struct Row {
    std::function<void()> fail;
    const char* message;
  };
  install_model();
  // Four thrown types: a std::exception subclass, a std::string, a C string and an int; a type
  // with no text becomes "unknown panic".
  const Row rows[] = {{[] { throw std::runtime_error("index out of bounds"); }, "index out of bounds"},
                      {[] { throw std::string("state tensor missing"); }, "state tensor missing"},
                      {[] { throw "static text"; }, "static text"},
                      {[] { throw 42; }, "unknown panic"}};
  auto manager = make_manager();
  for (const Row& r : rows) {
    ASSERT_TRUE(manager->load_model("m1").ok());
    {
      std::lock_guard lock(loader->script->mutex);
      // Captures r by reference, which stays valid because transcribe runs within this loop
      // iteration.
      loader->script->run = [&](std::span<const float>) -> util::Result<std::string> {
        r.fail();
        return std::string();
      };
    }
    events->clear();
    log::Capture logs;
    auto result = manager->transcribe(kSpeech);
    ASSERT_FALSE(result.ok());
    // The caller's error and the error log use different wording; the single event carries "Engine
    // panicked: " plus the reason and a null model_id.
    EXPECT_EQ(result.error(), std::string("Transcription engine panicked: ") + r.message +
                                  ". The model has been unloaded and will reload on next attempt.");
    EXPECT_TRUE(logs.contains(spdlog::level::err,
                              std::string("Transcription engine panicked: ") + r.message + ". Model has been unloaded."));
    ASSERT_EQ(state_payloads().size(), 1u);
    EXPECT_EQ(state_payloads()[0]["event_type"], "unloaded");
    EXPECT_EQ(state_payloads()[0]["error"], std::string("Engine panicked: ") + r.message);
    EXPECT_EQ(state_payloads()[0]["model_id"], nullptr);
    EXPECT_FALSE(manager->is_loaded());
    EXPECT_EQ(manager->get_current_model(), std::nullopt);
    // alive drops to 0: the engine that threw is destroyed, not returned to the slot.
    EXPECT_EQ(loader->script->alive, 0);
  }

  // The next dictation starts a fresh load.
  {
    std::lock_guard lock(loader->script->mutex);
    loader->script->run = [](std::span<const float>) -> util::Result<std::string> { return std::string("ok"); };
  }
  // After initiate_model_load, the next transcribe returns "ok" from a newly built engine, so the
  // discarded engine does not block later dictations.
  manager->initiate_model_load();
  EXPECT_EQ(manager->transcribe(kSpeech).value_or(""), "ok");
}

TEST_F(TranscriptionManagerTest, LanguageCheckOnlyWarns) {
  struct Row {
    const char* language;
    bool warns;
    bool looks_up;
  };
  install_model();
  auto manager = make_manager();
  ASSERT_TRUE(manager->load_model("m1").ok());
  // "auto" skips the catalog, "pt" is looked up and accepted, and "fr" is looked up and warned
  // about; every row still returns the script's default text.
  for (const Row& r : {Row{"auto", false, false}, Row{"pt", false, true}, Row{"fr", true, true}}) {
    change_settings([&](AppSettings& s) { s.selected_language = r.language; });
    const int lookups_before = catalog->lookups("m1");
    log::Capture logs;
    EXPECT_EQ(manager->transcribe(kSpeech).value_or(""), "texto") << r.language;
    EXPECT_EQ(logs.contains(spdlog::level::warn, std::string("Language '") + r.language +
                                                     "' not supported by current model, falling back to auto-detect"),
              r.warns);
    // lookups counts catalog queries for m1, which shows whether the manager consulted the model's
    // languages.
    EXPECT_EQ(catalog->lookups("m1") > lookups_before, r.looks_up) << r.language;
  }
}

// While a transcription has the engine out of its slot.
class EngineInUse : public TranscriptionManagerTest {
 protected:
  // Closes run_gate so the async transcribe blocks inside the engine's run; wait_for_arrivals(1)
  // returns once it is there, so each test starts with the engine out of its slot.
  void SetUp() override {
    install_model("m1", "Model One");
    install_model("m2", "Model Two");
    manager = make_manager();
    ASSERT_TRUE(manager->load_model("m1").ok());
    loader->script->run_gate.close();
    running = std::async(std::launch::async, [this] { return manager->transcribe(kSpeech); });
    ASSERT_TRUE(loader->script->run_gate.wait_for_arrivals(1));
  }
  // Every test here calls this, because a std::async future that is never read blocks in its
  // destructor, and the gate is still closed at that point.
  util::Result<std::string> finish() {
    loader->script->run_gate.open();
    return running.get();
  }

  std::shared_ptr<TranscriptionManager> manager;
  std::future<util::Result<std::string>> running;
};

TEST_F(EngineInUse, StatusAndWatcherDoNotWait) {
  // While the engine is out, the status reports is_loaded false but still names m1: the model id
  // is kept while the slot is empty.
  EXPECT_EQ(get_model_load_status(*manager).to_json().dump(), R"({"is_loaded":false,"current_model":"m1"})");
  // Idle far beyond the limit, but the engine is out of the slot: nothing to unload.
  change_settings([](AppSettings& s) { s.model_unload_timeout = ModelUnloadTimeout::Sec5; });
  // A Sec5 idle cycle would unload an idle engine, but the slot is empty, so no unload event is
  // sent and the engine goes back afterwards.
  run_idle_cycle(*manager);
  EXPECT_EQ(finish().value_or(""), "texto");
  EXPECT_EQ(state_events().back(), "loading_completed");
  EXPECT_TRUE(manager->is_loaded());
}

TEST_F(EngineInUse, UnloadMeanwhileDropsTheEngineButKeepsTheText) {
  // The text still arrives, but the returning engine is dropped instead of being put back.
  manager->unload_model();
  EXPECT_EQ(finish().value_or(""), "texto");
  EXPECT_FALSE(manager->is_loaded());
  EXPECT_EQ(manager->get_current_model(), std::nullopt);
  EXPECT_EQ(loader->script->alive, 0);
}

TEST_F(EngineInUse, SwitchMeanwhileKeepsTheNewModel) {
  // When m1's engine comes back after the switch, it is destroyed rather than swapped in, so alive
  // stays at 1 and m2 is kept.
  ASSERT_TRUE(manager->load_model("m2").ok());
  EXPECT_EQ(finish().value_or(""), "texto");
  EXPECT_TRUE(manager->is_loaded());
  EXPECT_EQ(manager->get_current_model(), "m2");
  EXPECT_EQ(loader->script->alive, 1);  // m1's engine went, m2's stays
  EXPECT_EQ(loader->script->loaded.back(), models_dir() / "m2-folder");
}

TEST_F(EngineInUse, BreakdownAfterASwitchLeavesTheNewModelAlone) {
  {
    std::lock_guard lock(loader->script->mutex);
    loader->script->run = [](std::span<const float>) -> util::Result<std::string> {
      throw std::runtime_error("boom");
    };
  }
  // The old engine throws only after m2 is loaded, so the caller gets the error but no unload
  // event is sent and m2 is kept.
  ASSERT_TRUE(manager->load_model("m2").ok());
  events->clear();
  auto result = finish();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(manager->get_current_model(), "m2");
  EXPECT_TRUE(manager->is_loaded());
  EXPECT_EQ(events->count("model-state-changed"), 0u);
}

TEST_F(TranscriptionManagerTest, UnloadTimeoutCommandStoresTheSetting) {
  auto manager = make_manager();
  // Writes the stored text "hour1" into the "settings" record, reads it back through get_settings
  // and sends no event.
  set_model_unload_timeout(*store, ModelUnloadTimeout::Hour1);
  EXPECT_EQ((*store->get("settings"))["model_unload_timeout"], "hour1");
  EXPECT_EQ(settings::get_settings(*store).model_unload_timeout, ModelUnloadTimeout::Hour1);
  EXPECT_TRUE(events->names().empty());
}

}  // namespace
}  // namespace murmel::transcription::testing
