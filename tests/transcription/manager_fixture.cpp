/*
 * Implements the doubles behind the manager tests and the fixture that wires them into a
 * TranscriptionManager with a settings store, events and a manual clock. A Gate parks threads
 * until opened and counts who arrived; tests close it, start work, wait for arrivals, assert, then
 * open it. FakeCatalog answers from a map whose answers can change after the first lookup or
 * throw. FakeLoader picks its outcome per test and builds engines that count themselves in a
 * shared EngineScript.
 */
#include "manager_fixture.h"

#include <stdexcept>

namespace murmel::transcription::testing {

// Only later passes are held; threads already through stay through.
void Gate::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void Gate::open() {
  std::lock_guard lock(mutex_);
  closed_ = false;
  cv_.notify_all();
}

// The arrival is counted and announced before waiting, so wait_for_arrivals wakes even while the
// gate stays closed. The predicate returns at once on an open gate and rides out spurious wakeups.
void Gate::pass() {
  std::unique_lock lock(mutex_);
  ++arrivals_;
  cv_.notify_all();
  cv_.wait(lock, [this] { return !closed_; });
}

// Arrivals are never reset, so n counts every pass since the gate was built. Returns false on
// timeout.
bool Gate::wait_for_arrivals(int n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return arrivals_ >= n; });
}

// A throwing lookup happens before counting, so it leaves the count unchanged. From the second
// lookup of an id on, a later_ value, which may be nullopt for "not found", replaces the entry:
// after set and change_after_first_lookup, lookup 1 returns the entry and lookups 2 and on return
// the later value.
std::optional<CatalogEntry> FakeCatalog::get_model_info(const std::string& model_id) const {
  std::lock_guard lock(mutex_);
  if (throw_) throw std::runtime_error(*throw_);
  const int n = ++lookups_[model_id];
  if (n > 1)
    if (auto it = later_.find(model_id); it != later_.end()) return it->second;
  auto it = entries_.find(model_id);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

// Clears any later answer and the count, so the new entry is seen as if never looked up.
void FakeCatalog::set(const std::string& id, CatalogEntry entry) {
  std::lock_guard lock(mutex_);
  entries_[id] = std::move(entry);
  later_.erase(id);
  lookups_.erase(id);
}

// The count is reset too, so the next lookup counts as the first.
void FakeCatalog::change_after_first_lookup(const std::string& id, std::optional<CatalogEntry> entry) {
  std::lock_guard lock(mutex_);
  later_[id] = std::move(entry);
  lookups_.erase(id);
}

void FakeCatalog::throw_on_lookup(std::optional<std::string> what) {
  std::lock_guard lock(mutex_);
  throw_ = std::move(what);
}

int FakeCatalog::lookups(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = lookups_.find(id);
  return it == lookups_.end() ? 0 : it->second;
}

namespace {

// alive counts engines that exist now and built counts every one ever constructed, so tests see
// both loads and destructions.
class FakeEngine final : public SpeechEngine {
 public:
  explicit FakeEngine(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {
    ++script_->alive;
    ++script_->built;
  }
  ~FakeEngine() override { --script_->alive; }

  // run is copied under the script's mutex and called outside it, so a slow run never blocks a
  // test that swaps the run.
  util::Result<std::string> transcribe(std::span<const float> samples) override {
    script_->run_gate.pass();
    EngineScript::Run run;
    {
      std::lock_guard lock(script_->mutex);
      run = script_->run;
    }
    return run(samples);
  }

 private:
  std::shared_ptr<EngineScript> script_;
};

}  // namespace

// The gate comes first, so a closed load_gate holds the load before the folder is recorded or any
// outcome applies.
util::Result<std::unique_ptr<SpeechEngine>> FakeLoader::load(const fs::path& model_folder) {
  load_gate.pass();
  {
    std::lock_guard lock(script->mutex);
    script->loaded.push_back(model_folder);
  }
  switch (outcome.load()) {
    case Outcome::Fail:
      return util::fail("io error: No such file or directory (os error 2)");
    case Outcome::Throw:
      // A throw rather than an error result, so tests see how the manager copes with an exception
      // from its loader.
      throw std::runtime_error("loader exploded");
    case Outcome::Succeed:
      break;
  }
  return std::unique_ptr<SpeechEngine>(std::make_unique<FakeEngine>(script));
}

ManagerTest::ManagerTest() {
  fs::create_directories(models_dir());
  store = platform::JsonFileStore::open(data_dir() / "settings_store.json");
  catalog = std::make_shared<FakeCatalog>(models_dir());
  // The defaults with a fixed language, so the filler list does not follow the machine's locale.
  change_settings([](settings::AppSettings& s) { s.app_language = "pt-BR"; });
}

// Both gates are opened so a load or a run still parked can finish when the manager joins its
// threads.
ManagerTest::~ManagerTest() {
  // Nothing may stay blocked on a gate when the manager joins its threads.
  loader->load_gate.open();
  loader->script->run_gate.open();
}

void ManagerTest::install_model(const std::string& id, const std::string& name) {
  fs::create_directories(models_dir() / (id + "-folder"));
  CatalogEntry entry;
  entry.name = name;
  entry.filename = id + "-folder";
  entry.is_downloaded = true;
  entry.is_directory = true;
  entry.supported_languages = {"en", "pt"};
  catalog->set(id, entry);
  change_settings([&](settings::AppSettings& s) { s.selected_model = id; });
}

void ManagerTest::change_settings(const std::function<void(settings::AppSettings&)>& change) {
  settings::update_settings(*store, change);
}

// A null engine_loader means the fixture's FakeLoader.
std::shared_ptr<TranscriptionManager> ManagerTest::make_manager(std::shared_ptr<EngineLoader> engine_loader) {
  TranscriptionManagerDeps deps;
  deps.settings_store = store;
  deps.events = events;
  deps.catalog = catalog;
  deps.engine_loader = engine_loader ? std::move(engine_loader) : loader;
  deps.clock = clock;
  auto manager = std::make_shared<TranscriptionManager>(std::move(deps));
  // The watcher is asleep before any test moves the clock.
  EXPECT_TRUE(clock->wait_for_waiters(1));
  return manager;
}

// Advances the manual clock by one check interval, then polls real time for up to 60 s until the
// watcher's check count rises. ASSERT in a void helper ends only this helper, leaving the failure
// recorded for the test.
void ManagerTest::run_idle_cycle(TranscriptionManager& manager) {
  const auto before = manager.idle_checks();
  clock->advance(TranscriptionManager::kIdleCheckInterval);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (manager.idle_checks() == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_GT(manager.idle_checks(), before) << "the idle watcher did not run its check";
  // Asleep again, with its next deadline ten seconds from now.
  ASSERT_TRUE(clock->wait_for_waiters(1));
}

std::vector<std::string> ManagerTest::state_events() const {
  std::vector<std::string> out;
  // The event_type of each "model-state-changed" payload, in the order emitted.
  for (const auto& p : events->payloads("model-state-changed")) out.push_back(p["event_type"].get<std::string>());
  return out;
}

std::vector<platform::EventPayload> ManagerTest::state_payloads() const {
  return events->payloads("model-state-changed");
}

}  // namespace murmel::transcription::testing
