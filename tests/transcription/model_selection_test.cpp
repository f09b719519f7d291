// Selecting a model with the real ModelManager, the real TranscriptionManager
// and the real engine on the stand-in models: the loading flag that the
// selection holds is the one the manager's loads and transcriptions obey.
#include "models/model_selection.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/parakeet_engine.h"
#include "manager_fixture.h"
#include "models/model_manager.h"
#include "standin_model.h"
#include "transcription/model_manager_catalog.h"
#include "transcription/sondrel_engine.h"

namespace murmel::transcription::testing {
namespace {

using settings::AppSettings;

// The real loader, with a gate that loads wait at before they start.
class GatedLoader final : public EngineLoader {
 public:
  // Counts the call before waiting at the gate, so a test sees that a load began even while the
  // gate holds it; the real loader then does the work, so any result or error text is the real
  // engine's.
  util::Result<std::unique_ptr<SpeechEngine>> load(const fs::path& model_folder) override {
    ++loads;
    gate.pass();
    return real.load(model_folder);
  }
  void set_accelerator(settings::OrtAcceleratorSetting accelerator) override { real.set_accelerator(accelerator); }

  SondrelEngineLoader real;
  Gate gate;
  std::atomic<int> loads{0};
};

class RealSelectionTest : public ManagerTest {
 protected:
  void SetUp() override {
    fs::copy(standin_folder("golden"), models_dir() / "good", fs::copy_options::recursive);
    fs::create_directories(models_dir() / "broken");  // no model files: the engine refuses it
    std::vector<models::ModelInfo> catalogue;
    for (const char* id : {"good", "broken"}) {
      models::ModelInfo info;
      info.id = id;
      info.name = std::string("Stand-in ") + id;
      info.filename = id;
      info.is_directory = true;
      catalogue.push_back(info);
    }
    models::ModelManagerOptions options;
    options.catalogue = catalogue;
    // Runs before ModelManager::create, so the model manager starts with "good" selected. An empty
    // custom-word list leaves correction nothing to change in the expected transcript.
    change_settings([](AppSettings& s) {
      s.selected_model = "good";
      s.custom_words.clear();
    });
    auto made = models::ModelManager::create(paths, store, events, options);
    ASSERT_TRUE(made.ok()) << made.error();
    model_manager = *made;

    TranscriptionManagerDeps deps;
    deps.settings_store = store;
    deps.events = events;
    deps.catalog = std::make_shared<ModelManagerCatalog>(model_manager);
    deps.engine_loader = gated;
    deps.clock = clock;
    manager = std::make_shared<TranscriptionManager>(std::move(deps));
  }

  // Three scripted tokens of the stand-in's vocabulary, and their text.
  std::vector<float> speech() {
    auto probe = sondrel::ParakeetEngine::load(standin_folder("golden"));
    EXPECT_TRUE(probe.ok());
    std::vector<std::int32_t> script;
    const auto& tokens = probe->tokens();
    for (std::string_view wanted : {" paciente", " é", "."})
      for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] == wanted) script.push_back(static_cast<std::int32_t>(i));
    EXPECT_EQ(script.size(), 3u);
    return scripted_samples(script, {1, 2, 3, 3});
  }

  std::string stored_selection() { return settings::get_settings(*store).selected_model; }

  std::shared_ptr<GatedLoader> gated = std::make_shared<GatedLoader>();
  std::shared_ptr<models::ModelManager> model_manager;
  std::shared_ptr<TranscriptionManager> manager;
};

// The selection starts from an empty stored choice, so it must load. The closed gate holds that
// load, and waiting for one arrival makes sure it is inside the loader before the dictation
// begins.
TEST_F(RealSelectionTest, ADictationDuringTheSelectionWaitsForItsModel) {
  change_settings([](AppSettings& s) { s.selected_model = ""; });
  gated->gate.close();
  auto selection = std::async(std::launch::async,
                              [&] { return models::apply_model_selection(*model_manager, *manager, "good"); });
  ASSERT_TRUE(gated->gate.wait_for_arrivals(1));

  // A dictation starts meanwhile: the selection's load is the one it waits for.
  auto hold = manager->hold_model();
  // This is accepted while the selection's load is in progress. The final count of one load shows
  // the dictation joined that load instead of starting a second.
  ASSERT_TRUE(manager->initiate_model_load().ok());
  auto text = std::async(std::launch::async, [&] { return manager->transcribe(speech()); });
  // The transcription is still pending after 50 ms, so it is waiting on the load the gate holds.
  EXPECT_EQ(text.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  gated->gate.open();

  auto selected = selection.get();
  ASSERT_TRUE(selected.ok()) << selected.error();
  auto transcript = text.get();
  ASSERT_TRUE(transcript.ok()) << transcript.error();
  EXPECT_EQ(*transcript, "paciente é.");
  EXPECT_EQ(gated->loads, 1);
  EXPECT_EQ(manager->get_current_model(), "good");
  EXPECT_EQ(stored_selection(), "good");
  // One started/completed pair only: the dictation's initiate_model_load added no loading events
  // of its own.
  EXPECT_EQ(state_events(), (std::vector<std::string>{"loading_started", "loading_completed"}));
}

// The first call loads "good". The second fails inside the engine because "broken" has no model
// files.
TEST_F(RealSelectionTest, AFailedLoadRestoresTheSelectionAndKeepsTheLoadedModel) {
  ASSERT_TRUE(models::apply_model_selection(*model_manager, *manager, "good").ok());
  auto failed = models::apply_model_selection(*model_manager, *manager, "broken");
  ASSERT_FALSE(failed.ok());
  // rfind at position 0 matches only at the start, so this checks that the message begins with the
  // prefix; the rest is the engine's own reason.
  EXPECT_EQ(failed.error().rfind("Failed to load parakeet model broken: ", 0), 0u) << failed.error();
  EXPECT_EQ(stored_selection(), "good");
  EXPECT_EQ(manager->get_current_model(), "good");
  EXPECT_EQ(state_events(), (std::vector<std::string>{"loading_started", "loading_completed", "loading_started",
                                                      "loading_failed"}));
  // The flag is free again: the next dictation is served by the loaded model.
  auto transcript = manager->transcribe(speech());
  ASSERT_TRUE(transcript.ok()) << transcript.error();
  EXPECT_EQ(*transcript, "paciente é.");
  // "missing" is not in the catalogue, so the selection is refused with this exact message.
  EXPECT_EQ(models::apply_model_selection(*model_manager, *manager, "missing").error(), "Model not found: missing");
}

}  // namespace
}  // namespace murmel::transcription::testing
