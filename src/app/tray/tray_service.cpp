/*
 * Keeps the process's one tray icon in step with the dictation stage. Every public change goes
 * through on_main, which runs the change at once on the main thread or posts it there. Each time
 * they run, install_picture and install_menu read the theme, settings, model catalogue and load
 * state afresh. create_tray_service builds the platform tray with the idle picture, registers the
 * service under three interfaces, installs the first menu and listens for model-state changes.
 * Model switches from the menu run on jthreads kept in switches_, and the destructor joins them.
 */
#include "app/tray/tray_service.h"

#include "app/main_window.h"
#include "app/tray/tray_actions.h"
#include "app/tray/tray_menu.h"
#include "models/model_manager.h"
#include "platform/events.h"
#include "platform/main_loop.h"
#include "platform/store.h"
#include "platform/windows.h"
#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"

namespace murmel::app {

namespace {

constexpr const char* kModelStateChangedEvent = "model-state-changed";

// A light theme selects the "_dark" file of the stage. Idle, like any value the switch does not
// list, falls through to the idle picture.
const char* picture_name(TrayIconState state, bool light_theme) {
  switch (state) {
    case TrayIconState::Recording:
      return light_theme ? "resources/tray_recording_dark.png" : "resources/tray_recording.png";
    case TrayIconState::Transcribing:
      return light_theme ? "resources/tray_transcribing_dark.png" : "resources/tray_transcribing.png";
    case TrayIconState::Idle:
      break;
  }
  return light_theme ? "resources/tray_idle_dark.png" : "resources/tray_idle.png";
}

// A missing window or a failed query counts as dark.
bool main_window_is_light(const platform::AppState& app) {
  // No registered Windows service, no "main" window, or a theme the window cannot report all make
  // this false.
  auto windows = app.try_get<platform::Windows>();
  auto main = windows ? windows->get(kMainWindowLabel) : nullptr;
  if (!main) return false;
  auto theme = main->theme();
  return theme && *theme == platform::Theme::Light;
}

}  // namespace

std::filesystem::path tray_picture(TrayIconState state, bool light_theme) {
  return picture_name(state, light_theme);
}

// The picture path is relative, as tray_picture returns it. Example: "resources/tray_idle.png"
// loses its first component and becomes "tray_idle.png" under resource_dir(). A failure of
// resource_dir() is passed on unchanged.
util::Result<std::filesystem::path> resolve_tray_picture(const platform::Paths& paths,
                                                         const std::filesystem::path& picture) {
  auto dir = paths.resource_dir();
  if (!dir) return util::fail(dir.error());
  // The resource folder is "resources/" itself.
  return *dir / picture.lexically_relative("resources");
}

TrayService::TrayService(platform::AppState& app, std::shared_ptr<platform::Tray> tray, TrayServiceOptions options)
    : app_(app), tray_(std::move(tray)), options_(std::move(options)) {}

TrayService::~TrayService() { wait_for_model_switches(); }

// With no MainLoop registered, the job runs right away on whatever thread called.
void TrayService::on_main(std::function<void()> job) {
  auto loop = app_.try_get<platform::MainLoop>();
  if (!loop || loop->is_main()) {
    job();
    return;
  }
  // Fire and forget: the caller may be a thread the main thread waits for.
  // A service gone by the time the job runs is left alone.
  auto posted = loop->post([weak = weak_from_this(), job = std::move(job)] {
    if (auto alive = weak.lock()) job();
  });
  // A post the loop refuses loses the change; only a debug line records it.
  if (!posted)
    log::debug(kTrayLogTarget, "Tray change dropped: {}", posted.error());
}

bool TrayService::main_window_uses_light_theme() const {
  return options_.main_window_is_light ? options_.main_window_is_light() : main_window_is_light(app_);
}

void TrayService::change_tray_icon(TrayIconState state) {
  on_main([this, state] {
    install_picture(state);
    // No language means install_menu falls back to the stored app_language, so a stage change also
    // rebuilds the menu for that stage.
    install_menu(state, std::nullopt);
  });
}

void TrayService::update_tray_menu(std::string_view language) {
  // Always the idle layout, since the language only changes from the settings while no dictation
  // runs.
  update_tray_menu(TrayIconState::Idle, std::string(language));
}

void TrayService::update_tray_menu(TrayIconState state, std::optional<std::string> language) {
  on_main([this, state, language = std::move(language)] { install_menu(state, language); });
}

void TrayService::on_model_state_changed() { update_tray_menu(TrayIconState::Idle); }

void TrayService::set_tray_visibility(bool visible) {
  on_main([this, visible] {
    // On failure only the error is logged; the info line further down marks success alone.
    if (auto shown = tray_->set_visible(visible); !shown) {
      log::error(kTrayLogTarget, "Failed to set tray visibility: {}", shown.error());
      return;
    }
    log::info(kTrayLogTarget, "Tray visibility set to: {}", visible);
  });
}

void TrayService::wait_for_host(std::chrono::milliseconds timeout, std::function<void(bool present)> answer) {
  on_main([this, timeout, answer = std::move(answer)]() mutable { tray_->wait_for_host(timeout, std::move(answer)); });
}

// options_.paths must be set; create_tray_service checks this before the service exists.
void TrayService::install_picture(TrayIconState state) {
  // The pictures ship with the program; one that is missing or broken later
  // keeps the old picture rather than ending a dictation half-way.
  const auto picture = tray_picture(state, main_window_uses_light_theme());
  auto file = resolve_tray_picture(*options_.paths, picture);
  if (!file) {
    log::error(kTrayLogTarget, "failed to resolve {}: {}", picture.string(), file.error());
    return;
  }
  if (auto shown = tray_->set_icon(*file); !shown)
    log::error(kTrayLogTarget, "failed to set icon {}: {}", file->string(), shown.error());
}

void TrayService::install_menu(TrayIconState state, const std::optional<std::string>& language) {
  // Settings, catalogue and load state are read when the job runs, not when it was requested, so a
  // queued job shows the latest values. Each service it needs goes through require_or_abort.
  const auto settings = settings::get_settings(*platform::require_or_abort<platform::Store>(app_));
  const auto labels = get_tray_strings(language ? *language : settings.app_language);
  TrayMenuFacts facts;
  facts.catalogue = platform::require_or_abort<models::ModelManager>(app_)->get_available_models();
  facts.selected_model = settings.selected_model;
  facts.model_loaded = platform::require_or_abort<transcription::TranscriptionManager>(app_)->is_loaded();
  facts.update_checks_enabled = settings.update_checks_enabled;
  // Installing cannot be undone or retried meaningfully; a refusal stays silent.
  (void)tray_->set_menu(build_tray_menu(state, labels, facts));
}

void TrayService::start_model_switch(std::string model_id) {
  std::lock_guard lock(switches_mutex_);
  // A switch whose flag is set has finished its body, so destroying its jthread here joins at once
  // and keeps the list from growing.
  std::erase_if(switches_, [](const Switch& s) { return s.done->load(); });
  // The flag lives on the heap because a Switch moves when the vector grows, and a std::atomic
  // cannot move. The thread and the list entry share it.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread captures this; the destructor joins every switch, so the service outlives each one.
  std::jthread thread([this, done, model_id = std::move(model_id)] {
    switch_model_from_tray(app_, model_id);
    done->store(true);
  });
  switches_.push_back({std::move(done), std::move(thread)});
}

void TrayService::wait_for_model_switches() {
  std::vector<Switch> running;
  {
    std::lock_guard lock(switches_mutex_);
    // Moving the list out under the lock lets the joins run without it, so start_model_switch is
    // not blocked meanwhile. A switch started after the swap is not waited for here.
    running.swap(switches_);
  }
  running.clear();  // joins
}

util::Result<std::shared_ptr<TrayService>> create_tray_service(platform::AppState& app, TrayServiceOptions options) {
  if (!options.paths || !options.make_tray) return util::fail("the tray needs its paths and its layer");
  // The same choice as main_window_uses_light_theme, made before any service exists.
  const bool light = options.main_window_is_light ? options.main_window_is_light() : main_window_is_light(app);
  const auto picture = tray_picture(TrayIconState::Idle, light);
  auto file = resolve_tray_picture(*options.paths, picture);
  if (!file) return util::fail("failed to resolve " + picture.string() + ": " + file.error());
  auto tray = options.make_tray(*file);
  if (!tray) return util::fail("failed to build the tray icon: " + tray.error());

  auto service = std::make_shared<TrayService>(app, *tray, std::move(options));
  (*tray)->set_menu_handler([&app](std::string_view id) { handle_tray_menu_event(app, id); });
  // One shared object is registered under three interfaces, so every holder sees the same tray.
  app.manage<TrayService>(service);
  app.manage<pipeline::TrayIcon>(service);
  app.manage<commands::TrayControl>(service);

  // create_tray_service runs on the main thread, so this and the visibility change below run at
  // once, in order: menu first, then hiding.
  service->update_tray_menu(TrayIconState::Idle);
  auto store = platform::require_or_abort<platform::Store>(app);
  if (!settings::get_settings(*store).show_tray_icon) service->set_tray_visibility(false);

  std::weak_ptr<TrayService> weak = service;
  // The listener holds only a weak handle, so the event registry does not keep the service alive.
  platform::require_or_abort<platform::Events>(app)->listen(kModelStateChangedEvent, [weak](const auto&) {
    if (auto alive = weak.lock()) alive->on_model_state_changed();
  });
  return service;
}

}  // namespace murmel::app
