/*
 * Supplies the fixture's fakes and builds the tray service over real settings, model,
 * transcription, history and recording managers rooted in temporary directories. The constructor
 * copies the tray pictures and opens a settings store that defaults to English. build() first
 * creates the managers and registers them with the AppState, then passes that state to
 * create_tray_service with the fake tray or a test-supplied factory. Teardown releases the loader,
 * waits for model switches and drains main-loop work before dropping the service and then the app
 * state.
 */
#include "tray_fixture.h"

#include <chrono>

#include "pipeline/cancel_binding.h"
#include "platform/events.h"
#include "platform/store.h"
#include "transcription/model_manager_catalog.h"

namespace murmel::app::testing {

using namespace std::chrono_literals;

namespace {

class FixedEngine final : public transcription::SpeechEngine {
 public:
  util::Result<std::string> transcribe(std::span<const float>) override { return std::string("texto"); }
};

// Produces the kind, then the id, then the quoted label, then any flags. For example, a checked
// model entry gives "check model_select:beta 'Beta' checked", and settings gives "item settings
// 'Settings...' Ctrl+,".
std::string describe(const platform::MenuEntry& entry) {
  using Kind = platform::MenuEntry::Kind;
  if (entry.kind == Kind::Separator) return "---";
  std::string line = entry.kind == Kind::Submenu ? "submenu" : entry.kind == Kind::CheckItem ? "check" : "item";
  line += " " + entry.id + " '" + entry.label + "'";
  if (!entry.enabled) line += " disabled";
  if (entry.kind == Kind::CheckItem && entry.checked) line += " checked";
  if (!entry.accelerator.empty()) line += " " + entry.accelerator;
  return line;
}

class ThemedWindow final : public platform::Window {
 public:
  explicit ThemedWindow(ThemedWindows::Main main) : main_(main) {}
  util::Status show() override { return util::ok(); }
  util::Status hide() override { return util::ok(); }
  util::Status set_position(double, double) override { return util::ok(); }
  util::Status keep_above_without_focus() override { return util::ok(); }
  const std::string& label() const override { return label_; }
  util::Status unminimize() override { return util::ok(); }
  util::Status set_focus() override { return util::ok(); }
  // QueryFails answers with an error, and every state other than Light reports Dark; Missing never
  // gets here because get() returns no window for it.
  util::Result<platform::Theme> theme() const override {
    if (main_ == ThemedWindows::Main::QueryFails) return util::fail("the window is gone");
    return main_ == ThemedWindows::Main::Light ? platform::Theme::Light : platform::Theme::Dark;
  }
  bool is_visible() const override { return false; }

 private:
  ThemedWindows::Main main_;
  std::string label_ = "main";
};

}  // namespace

std::shared_ptr<platform::Window> ThemedWindows::get(std::string_view label) const {
  // The state is read once, so a fetched window keeps its theme even if the test changes main
  // afterwards.
  const auto state = main.load();
  if (label != "main" || state == Main::Missing) return nullptr;
  return std::make_shared<ThemedWindow>(state);
}

std::vector<std::string> ThemedWindows::labels() const {
  if (main.load() == Main::Missing) return {};
  return {"main"};
}

util::Result<std::unique_ptr<transcription::SpeechEngine>> HeldLoader::load(const fs::path&) {
  std::unique_lock lock(mutex_);
  // A start is counted and announced before blocking, so wait_for_loads also sees loads that are
  // still held.
  ++started_;
  changed_.notify_all();
  // When the loader is not held this returns at once; otherwise it blocks until release().
  changed_.wait(lock, [&] { return !held_; });
  return std::unique_ptr<transcription::SpeechEngine>(std::make_unique<FixedEngine>());
}

void HeldLoader::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void HeldLoader::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

bool HeldLoader::wait_for_loads(int n) {
  std::unique_lock lock(mutex_);
  // This counts loads that have started over the whole test, not loads that have finished, and
  // gives false after 10 s.
  return changed_.wait_for(lock, 10s, [&] { return started_ >= n; });
}

std::vector<std::string> menu_lines(const platform::MenuModel& menu) {
  std::vector<std::string> lines;
  for (const auto& entry : menu.entries) {
    lines.push_back(describe(entry));
    // Only one level of children is listed, each indented by two spaces.
    for (const auto& child : entry.children) lines.push_back("  " + describe(child));
  }
  return lines;
}

TrayTest::TrayTest() {
  fs::create_directories(resources_);
  // Only files starting with tray_ are copied, so each test gets its own pictures to break or
  // remove.
  for (const auto& file : fs::directory_iterator(MURMEL_RESOURCES_DIR))
    if (file.path().filename().string().starts_with("tray_"))
      fs::copy_file(file.path(), resources_ / file.path().filename());
  fs::create_directories(paths_.root() / "data");
  store_ = platform::JsonFileStore::open(paths_.root() / "data" / "settings_store.json");
  set([](settings::AppSettings& s) { s.app_language = "en"; });
}

TrayTest::~TrayTest() {
  // The loader is released first so no load stays blocked while the service waits for its model
  // switches, and the service is dropped before the app state it came from.
  loader_->release();
  if (service_) service_->wait_for_model_switches();
  run_main();
  service_.reset();
  app_.reset();
}

void TrayTest::set(const std::function<void(settings::AppSettings&)>& change) {
  settings::update_settings(*store_, change);
}

void TrayTest::run_main() {
  // It loops until a pass finds nothing pending, so tasks posted by other tasks also run.
  while (loop_->run_pending() > 0) {
  }
}

void TrayTest::build(const std::vector<CatalogueModel>& models) {
  build_managers(models);
  auto service = create_tray();
  // The ASSERT only leaves build(); on failure service_ stays null.
  ASSERT_TRUE(service.ok()) << service.error();
  service_ = *service;
}

void TrayTest::build_managers(const std::vector<CatalogueModel>& models) {
  models::ModelManagerOptions options;
  std::vector<models::ModelInfo> catalogue;
  const fs::path models_dir = paths_.root() / "data" / "models";
  for (const auto& model : models) {
    models::ModelInfo info;
    info.id = model.id;
    info.name = model.name;
    // Each model is a folder named id plus "-folder", and a downloaded one has it created, for
    // example data/models/zeta-folder.
    info.filename = model.id + "-folder";
    info.is_directory = true;
    info.supported_languages = {"pt", "en"};
    catalogue.push_back(info);
    if (model.downloaded) fs::create_directories(models_dir / info.filename);
  }
  options.catalogue = catalogue;
  auto created = models::ModelManager::create(paths_, store_, events_, options, portable_);
  ASSERT_TRUE(created.ok()) << created.error();
  models_ = *created;

  transcription::TranscriptionManagerDeps deps;
  deps.settings_store = store_;
  deps.events = events_;
  // The transcription manager's catalogue wraps models_, so the model manager must exist first.
  deps.catalog = std::make_shared<transcription::ModelManagerCatalog>(models_);
  deps.engine_loader = loader_;
  transcriber_ = std::make_shared<transcription::TranscriptionManager>(std::move(deps));

  auto history = history::HistoryManager::create(paths_, portable_, {store_, events_, util::system_clock(), nullptr});
  ASSERT_TRUE(history.ok()) << history.error();
  history_ = *history;

  audio::RecordingManagerServices recording;
  recording.settings = store_;
  recording.paths = &paths_;
  recording.audio_host = host_;
  recording.events = events_;
  recording.mute = std::make_shared<platform::fake::FakeSystemMute>();
  recording.clock = util::system_clock();
  recorder_ = std::make_shared<audio::AudioRecordingManager>(std::move(recording));

  auto timeline = std::make_shared<pipeline::fake::Timeline>();
  app.manage<platform::Store>(store_);
  app.manage<platform::Events>(events_);
  app.manage<platform::MainLoop>(loop_);
  app.manage<platform::Clipboard>(clipboard_);
  app.manage<platform::Windows>(windows_);
  app.manage<pipeline::CancelBinding>(std::make_shared<pipeline::fake::RecordingCancelBinding>(timeline));
  app.manage(recorder_);
  app.manage(models_);
  app.manage(transcriber_);
  app.manage(history_);
}

util::Result<std::shared_ptr<TrayService>> TrayTest::create_tray() {
  TrayServiceOptions tray_options;
  tray_options.paths = &paths_;
  if (make_tray_) {
    tray_options.make_tray = make_tray_;
    return create_tray_service(app, std::move(tray_options));
  }
  // The default factory shows the first picture on the fake tray and fails creation with the
  // fake's error if it cannot be set.
  tray_options.make_tray = [this](const fs::path& first) -> util::Result<std::shared_ptr<platform::Tray>> {
    if (auto shown = tray_->set_icon(first); !shown) return util::fail(shown.error());
    return std::shared_ptr<platform::Tray>(tray_);
  };
  return create_tray_service(app, std::move(tray_options));
}

}  // namespace murmel::app::testing
