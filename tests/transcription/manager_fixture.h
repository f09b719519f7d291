#pragma once
// Shared set-up of the manager tests: a real settings store in a temporary
// folder, recorded events, a manual clock, a scriptable catalogue and engine
// doubles that can block, fail or throw like a real engine.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/settings_store.h"
#include "transcription/model_catalog.h"
#include "transcription/speech_engine.h"
#include "transcription/transcription_manager.h"
#include "util/clock.h"

namespace murmel::transcription::testing {

namespace fs = std::filesystem;

// One second of samples for a fake engine; their content does not matter.
inline const std::vector<float> kSpeech(16000, 0.1f);

// A door that threads wait at while it is closed. Waits are on conditions,
// with a real-time bound so that a broken test fails instead of hanging.
class Gate {
 public:
  void close();
  void open();
  // Blocks while closed.
  void pass();
  // Waits until at least n threads have reached pass() in all.
  bool wait_for_arrivals(int n, std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool closed_ = false;
  int arrivals_ = 0;
};

class FakeCatalog final : public ModelCatalog {
 public:
  explicit FakeCatalog(fs::path models_dir) : models_dir_(std::move(models_dir)) {}

  std::optional<CatalogEntry> get_model_info(const std::string& model_id) const override;
  fs::path models_dir() const override { return models_dir_; }

  void set(const std::string& id, CatalogEntry entry);
  // From the second lookup of `id` on, answer this instead (none: no entry).
  void change_after_first_lookup(const std::string& id, std::optional<CatalogEntry> entry);
  int lookups(const std::string& id) const;
  // Every lookup throws this (as a broken catalogue could) until reset.
  void throw_on_lookup(std::optional<std::string> what);

 private:
  fs::path models_dir_;
  mutable std::mutex mutex_;
  std::map<std::string, CatalogEntry> entries_;
  std::map<std::string, std::optional<CatalogEntry>> later_;
  mutable std::map<std::string, int> lookups_;
  std::optional<std::string> throw_;
};

// What engines built by a FakeLoader do, shared by all of them.
struct EngineScript {
  using Run = std::function<util::Result<std::string>(std::span<const float> samples)>;
  std::mutex mutex;
  Run run = [](std::span<const float>) -> util::Result<std::string> { return std::string("texto"); };
  Gate run_gate;                    // engines wait here before running
  std::atomic<int> alive{0};        // engines not yet destroyed
  std::atomic<int> built{0};
  std::vector<fs::path> loaded;     // folders, in load order (guarded by mutex)
};

class FakeLoader final : public EngineLoader {
 public:
  enum class Outcome { Succeed, Fail, Throw };

  util::Result<std::unique_ptr<SpeechEngine>> load(const fs::path& model_folder) override;
  void set_accelerator(settings::OrtAcceleratorSetting accelerator) override { accelerator_ = accelerator; }

  std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
  Gate load_gate;  // loads wait here before they finish
  std::atomic<Outcome> outcome{Outcome::Succeed};
  std::optional<settings::OrtAcceleratorSetting> accelerator_;
};

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest();
  ~ManagerTest() override;

  fs::path data_dir() const { return paths.root() / "data"; }
  fs::path models_dir() const { return data_dir() / "models"; }

  // A downloaded folder model "m1" ("Model One") on disk, the selected model.
  void install_model(const std::string& id = "m1", const std::string& name = "Model One");
  void change_settings(const std::function<void(settings::AppSettings&)>& change);
  std::shared_ptr<TranscriptionManager> make_manager(std::shared_ptr<EngineLoader> loader = nullptr);

  // One idle-watcher cycle: ten seconds pass and the watcher finishes its check.
  void run_idle_cycle(TranscriptionManager& manager);

  // "event_type" of every model-state event so far.
  std::vector<std::string> state_events() const;
  std::vector<platform::EventPayload> state_payloads() const;

  platform::fake::TempPaths paths;
  std::shared_ptr<platform::JsonFileStore> store;
  std::shared_ptr<platform::fake::RecordingEvents> events = std::make_shared<platform::fake::RecordingEvents>();
  std::shared_ptr<util::ManualClock> clock = std::make_shared<util::ManualClock>();
  std::shared_ptr<FakeCatalog> catalog;
  std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
};

}  // namespace murmel::transcription::testing
