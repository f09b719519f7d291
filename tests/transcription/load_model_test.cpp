// load_model on real folders through the real engine (stand-in models), and
// one dictation end to end: samples, stand-in model, corrected text.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/parakeet_engine.h"
#include "manager_fixture.h"
#include "models/model_manager.h"
#include "standin_model.h"
#include "transcription/model_manager_catalog.h"
#include "transcription/sondrel_engine.h"

namespace murmel::transcription::testing {
namespace {

using settings::AppSettings;

class LoadModelTest : public ManagerTest {
 protected:
  std::shared_ptr<TranscriptionManager> make_real_manager() {
    return make_manager(std::make_shared<SondrelEngineLoader>());
  }
  void copy_standin(std::string_view variant, const fs::path& target) {
    fs::copy(standin_folder(variant), target, fs::copy_options::recursive);
  }
  static void touch_file(const fs::path& path) { std::ofstream(path) << "x"; }
};

CatalogEntry entry(std::string filename, bool is_directory = true) {
  CatalogEntry e;
  e.name = "Stand-in";
  e.filename = std::move(filename);
  e.is_downloaded = true;
  e.is_directory = is_directory;
  return e;
}

// Each row arranges the catalogue and the models folder, calls load_model("m1") and checks the
// exact error, or its prefix, plus which state events came out. Only "not downloaded" and the two
// engine failures add "loading_failed"; the others emit "loading_started" alone.
TEST_F(LoadModelTest, FailureTable) {
  struct Row {
    const char* what;
    std::function<void()> arrange;
    const char* error;      // exact, or the prefix when `prefix_only`
    bool prefix_only;
    bool announces_failure;  // "loading_failed" after "loading_started"
  };
  const std::vector<Row> rows = {
      {"unknown id", [] {}, "Model not found: m1", false, false},
      {"not downloaded",
       [this] {
         auto e = entry("m1");
         e.is_downloaded = false;
         catalog->set("m1", e);
       },
       "Model not downloaded", false, true},
      {"gone at the second look",
       [this] {
         catalog->set("m1", entry("m1"));
         auto e = entry("m1");
         e.is_downloaded = false;
         catalog->change_after_first_lookup("m1", e);
       },
       "Model not available: m1", false, false},
      {"removed from the catalogue meanwhile",
       [this] {
         catalog->set("m1", entry("m1"));
         catalog->change_after_first_lookup("m1", std::nullopt);
       },
       "Model not found: m1", false, false},
      {"downloading",
       [this] {
         auto e = entry("m1");
         e.is_downloading = true;
         catalog->set("m1", e);
         copy_standin("golden", models_dir() / "m1");
       },
       "Model is currently downloading: m1", false, false},
      {"folder missing", [this] { catalog->set("m1", entry("m1")); },
       "Complete model directory not found: m1", false, false},
      {"folder with a .partial twin",
       [this] {
         catalog->set("m1", entry("m1"));
         // The folder itself is complete; only the "m1.partial" file beside it makes the row fail.
         copy_standin("golden", models_dir() / "m1");
         touch_file(models_dir() / "m1.partial");
       },
       "Complete model directory not found: m1", false, false},
      {"folder model is a file",
       [this] {
         catalog->set("m1", entry("m1"));
         touch_file(models_dir() / "m1");
       },
       "Complete model directory not found: m1", false, false},
      {"file missing", [this] { catalog->set("m1", entry("m1.onnx", false)); },
       "Complete model file not found: m1", false, false},
      {"file with a .partial twin",
       [this] {
         catalog->set("m1", entry("m1.onnx", false));
         touch_file(models_dir() / "m1.onnx");
         touch_file(models_dir() / "m1.onnx.partial");
       },
       "Complete model file not found: m1", false, false},
      {"no vocab.txt",
       [this] {
         catalog->set("m1", entry("m1"));
         copy_standin("golden", models_dir() / "m1");
         fs::remove(models_dir() / "m1" / "vocab.txt");
       },
       "Failed to load parakeet model m1: ", true, true},
      {"damaged model file",
       [this] {
         catalog->set("m1", entry("m1"));
         copy_standin("golden", models_dir() / "m1");
         std::ofstream(models_dir() / "m1" / "encoder-model.int8.onnx", std::ios::trunc) << "not a model";
       },
       "Failed to load parakeet model m1: ", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every row starts from an empty models folder and a fresh FakeCatalog, so nothing from an
    // earlier row is left over. The new catalogue must exist before arrange fills it and before
    // make_real_manager hands it to the manager.
    fs::remove_all(models_dir());
    fs::create_directories(models_dir());
    catalog = std::make_shared<FakeCatalog>(models_dir());
    r.arrange();
    auto manager = make_real_manager();
    // Cleared once the manager exists, so the payloads below come from this load_model call alone.
    events->clear();
    auto status = manager->load_model("m1");
    ASSERT_FALSE(status.ok());
    if (r.prefix_only) {
      EXPECT_TRUE(status.error().starts_with(r.error)) << status.error();
      // Prefix rows must also carry some detail after the prefix, not the bare prefix.
      EXPECT_GT(status.error().size(), std::string_view(r.error).size());
    } else {
      EXPECT_EQ(status.error(), r.error);
    }
    auto payloads = state_payloads();
    ASSERT_EQ(payloads.size(), r.announces_failure ? 2u : 1u);
    EXPECT_EQ(payloads[0]["event_type"], "loading_started");
    if (r.announces_failure) {
      EXPECT_EQ(payloads[1]["event_type"], "loading_failed");
      EXPECT_EQ(payloads[1]["model_name"], "Stand-in");
      EXPECT_EQ(payloads[1]["error"], status.error());
    }
    EXPECT_FALSE(manager->is_loaded());
  }
}

// With vocab.txt gone, the error must carry the operating system's file message, not just the
// generic prefix.
TEST_F(LoadModelTest, MissingVocabularyNamesTheFileError) {
  catalog->set("m1", entry("m1"));
  copy_standin("golden", models_dir() / "m1");
  fs::remove(models_dir() / "m1" / "vocab.txt");
  auto manager = make_real_manager();
  auto status = manager->load_model("m1");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("No such file or directory"), std::string::npos) << status.error();
}

// A model that loads but fails when it runs: an engine error, not a breakdown.
TEST_F(LoadModelTest, EngineErrorLeavesTheModelLoaded) {
  catalog->set("m1", entry("m1"));
  copy_standin("missing_state_input", models_dir() / "m1");
  change_settings([](AppSettings& s) { s.selected_model = "m1"; });
  auto manager = make_real_manager();
  ASSERT_TRUE(manager->load_model("m1").ok());
  auto text = manager->transcribe(scripted_samples({3}, {1}));
  ASSERT_FALSE(text.ok());
  EXPECT_TRUE(text.error().starts_with("Parakeet transcription failed: ")) << text.error();
  EXPECT_TRUE(manager->is_loaded());
  EXPECT_EQ(manager->get_current_model(), "m1");
}

// One dictation through the real catalogue, the real engine on the golden
// stand-in, and the text steps.
TEST_F(LoadModelTest, DictationEndToEnd) {
  // Token ids from the stand-in's own vocabulary.
  auto probe = sondrel::ParakeetEngine::load(standin_folder("golden"));
  ASSERT_TRUE(probe.ok()) << probe.error().to_string();
  auto id = [&](std::string_view text) {
    const auto& tokens = probe->tokens();
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i] == text) return static_cast<std::int32_t>(i);
    ADD_FAILURE() << "no token " << text;
    return 0;
  };
  const std::vector<std::int32_t> script = {id(" paciente"), id(" é"), id(" é"), id(" é"),
                                            id(" cora"),     id("ç"),  id("ão"), id(".")};

  // Copied under "standin", the filename of the catalogue entry whose id is "m1", so id and folder
  // name differ.
  copy_standin("golden", models_dir() / "standin");
  models::ModelInfo info;
  info.id = "m1";
  info.name = "Stand-in";
  info.filename = "standin";
  info.is_directory = true;
  info.supported_languages = {"pt"};
  models::ModelManagerOptions options;
  options.catalogue = std::vector<models::ModelInfo>{info};
  change_settings([](AppSettings& s) {
    s.selected_model = "m1";
    s.selected_language = "pt";
    s.custom_words = {"Coração"};
  });
  auto model_manager = models::ModelManager::create(paths, store, events, options);
  ASSERT_TRUE(model_manager.ok()) << model_manager.error();
  // The fake catalogue is dropped: this manager is built by hand on a ModelManagerCatalog over the
  // real ModelManager, not through make_manager.
  catalog = nullptr;

  TranscriptionManagerDeps deps;
  deps.settings_store = store;
  deps.events = events;
  deps.catalog = std::make_shared<ModelManagerCatalog>(*model_manager);
  deps.engine_loader = std::make_shared<SondrelEngineLoader>();
  deps.clock = clock;
  auto manager = std::make_shared<TranscriptionManager>(std::move(deps));

  // As in a dictation, the hold is taken before the load starts and released once the text is
  // back. initiate_model_load only starts the load, and transcribe waits for it to finish.
  auto hold = manager->hold_model();
  manager->initiate_model_load();
  auto text = manager->transcribe(scripted_samples(script, {2, 4, 6, 8}));
  hold.reset();
  ASSERT_TRUE(text.ok()) << text.error();
  // Raw "paciente é é é coração.": the stutter collapses, the custom word
  // takes its stored spelling and keeps the period.
  EXPECT_EQ(*text, "paciente é Coração.");
  // The current model is the catalogue id "m1", not the folder name "standin".
  EXPECT_EQ(manager->get_current_model(), "m1");
  EXPECT_EQ(state_events(), (std::vector<std::string>{"loading_started", "loading_completed"}));
}

}  // namespace
}  // namespace murmel::transcription::testing
