// The tray's menus and pictures as the service installs them on the fake
// tray, over the real settings store and model and transcription managers.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tray_fixture.h"
#include "util/log.h"

namespace murmel::app::testing {
namespace {

using pipeline::TrayIconState;
using Lines = std::vector<std::string>;

// Every layout starts with this version line, always disabled, as menu_lines prints it.
const std::string kVersion = std::string("item version 'Murmel v") + MURMEL_VERSION + "' disabled";

// Each case gives the settings to apply, the state to switch to, and the full menu expected after
// the switch.
struct MenuCase {
  const char* name;
  TrayIconState state;
  std::string language;  // app_language
  std::string selected;
  bool updates;
  Lines expected;
};

// This lets gtest name a case by its name instead of dumping its bytes.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class TrayMenuGolden : public TrayTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(TrayMenuGolden, InstalledMenu) {
  const auto& c = GetParam();
  set([&](settings::AppSettings& s) {
    s.app_language = c.language;
    s.selected_model = c.selected;
    s.update_checks_enabled = c.updates;
  });
  // omega is in the catalogue but not downloaded, so it never appears in the model submenu.
  build({{"zeta", "Zeta"}, {"alpha", "alpha"}, {"beta", "Beta"}, {"omega", "Omega", false}});
  service_->change_tray_icon(c.state);
  EXPECT_EQ(menu_lines(tray_->menu()), c.expected);
}

// Each case's name becomes its test name. The expected idle submenus list Beta, Zeta, alpha, which
// is byte order of the names with capitals first and not catalogue order. The title is the
// selected model's name when that model is downloaded, otherwise the translated word for model.
// Recording and Transcribing drop the submenu and unload entry, put Cancel at index 2 and have ten
// lines. Turning update checks off only disables the updates entry.
INSTANTIATE_TEST_SUITE_P(
    StatesAndLanguages, TrayMenuGolden,
    ::testing::Values(
        MenuCase{"IdleEnglish", TrayIconState::Idle, "en", "beta", true,
                 {kVersion, "---", "item copy_last_transcript 'Copy Last Transcript'", "---",
                  "submenu model_submenu 'Beta'", "  check model_select:beta 'Beta' checked",
                  "  check model_select:zeta 'Zeta'", "  check model_select:alpha 'alpha'",
                  "item unload_model 'Unload Model' disabled", "---", "item settings 'Settings...' Ctrl+,",
                  "item check_updates 'Check for Updates...'", "---", "item quit 'Quit' Ctrl+Q"}},
        // A selection that is not downloaded: the label as title, nothing checked.
        MenuCase{"IdlePortugueseUndownloadedSelection", TrayIconState::Idle, "pt-BR", "omega", false,
                 {kVersion, "---", "item copy_last_transcript 'Copiar última transcrição'", "---",
                  "submenu model_submenu 'Modelo'", "  check model_select:beta 'Beta'",
                  "  check model_select:zeta 'Zeta'", "  check model_select:alpha 'alpha'",
                  "item unload_model 'Descarregar modelo' disabled", "---",
                  "item settings 'Configurações...' Ctrl+,",
                  "item check_updates 'Verificar Atualizações...' disabled", "---", "item quit 'Sair' Ctrl+Q"}},
        MenuCase{"RecordingSpanish", TrayIconState::Recording, "es", "zeta", true,
                 {kVersion, "---", "item cancel 'Cancelar'", "---",
                  "item copy_last_transcript 'Copiar la última transcripción'", "---",
                  "item settings 'Configuración...' Ctrl+,", "item check_updates 'Buscar actualizaciones...'",
                  "---", "item quit 'Salir' Ctrl+Q"}},
        MenuCase{"TranscribingPortugueseUpdatesOff", TrayIconState::Transcribing, "pt", "zeta", false,
                 {kVersion, "---", "item cancel 'Cancelar'", "---",
                  "item copy_last_transcript 'Copiar última transcrição'", "---",
                  "item settings 'Configurações...' Ctrl+,",
                  "item check_updates 'Verificar Atualizações...' disabled", "---", "item quit 'Sair' Ctrl+Q"}},
        // Unknown languages fall back to English.
        MenuCase{"TranscribingUnknownLanguage", TrayIconState::Transcribing, "fr", "zeta", true,
                 {kVersion, "---", "item cancel 'Cancel'", "---",
                  "item copy_last_transcript 'Copy Last Transcript'", "---", "item settings 'Settings...' Ctrl+,",
                  "item check_updates 'Check for Updates...'", "---", "item quit 'Quit' Ctrl+Q"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With its only model undownloaded, the submenu is still installed, empty and titled Model, so the
// idle layout keeps eleven entries and the same indices.
TEST_F(TrayMenuGolden, NoDownloadedModelKeepsAnEmptySubmenu) {
  set([](settings::AppSettings& s) { s.selected_model = "zeta"; });
  build({{"zeta", "Zeta", false}});
  const auto menu = tray_->menu();
  ASSERT_EQ(menu.entries.size(), 11u);
  EXPECT_EQ(menu.entries[4].id, "model_submenu");
  EXPECT_EQ(menu.entries[4].label, "Model");
  EXPECT_TRUE(menu.entries[4].children.empty());
}

TEST_F(TrayTest, UnloadIsOfferedWhileAModelIsLoaded) {
  set([](settings::AppSettings& s) { s.selected_model = "beta"; });
  build();
  // The loader is not held here, so the load returns at once.
  ASSERT_TRUE(transcriber_->load_model("beta").ok());
  // The load announced itself; the listener rebuilt the idle menu.
  EXPECT_TRUE(tray_->menu().entries[5].enabled);
  transcriber_->unload_model();
  EXPECT_FALSE(tray_->menu().entries[5].enabled);
}

TEST_F(TrayTest, LanguageChangeAndModelEventsRebuildTheIdleMenuOnly) {
  build();
  service_->change_tray_icon(TrayIconState::Recording);
  const auto recording_picture = tray_->icon();
  // The language command passes the new value before any re-read.
  service_->update_tray_menu(std::string_view("es"));
  EXPECT_EQ(tray_->menu().entries.size(), 11u);
  EXPECT_EQ(tray_->menu().entries.back().label, "Salir");
  // A model event during a recording: idle layout, the recording picture stays.
  service_->change_tray_icon(TrayIconState::Recording);
  events_->emit("model-state-changed", {{"event_type", "loading_completed"}});
  EXPECT_EQ(tray_->menu().entries.size(), 11u);
  EXPECT_EQ(tray_->icon(), recording_picture);
  EXPECT_EQ(tray_->menu().entries.back().label, "Quit");
}

TEST_F(TrayTest, PicturesFollowStateAndTheme) {
  build();
  // The fake window starts Dark, which selects the plain pictures, while Light selects the _dark
  // variants.
  EXPECT_EQ(tray_->icon(), resources() / "tray_idle.png");
  const std::pair<TrayIconState, const char*> dark_cases[] = {{TrayIconState::Recording, "tray_recording.png"},
                                                              {TrayIconState::Transcribing, "tray_transcribing.png"},
                                                              {TrayIconState::Idle, "tray_idle.png"}};
  for (const auto& [state, file] : dark_cases) {
    service_->change_tray_icon(state);
    EXPECT_EQ(tray_->icon(), resources() / file);
  }
  windows_->main = ThemedWindows::Main::Light;
  const std::pair<TrayIconState, const char*> light_cases[] = {
      {TrayIconState::Recording, "tray_recording_dark.png"},
      {TrayIconState::Transcribing, "tray_transcribing_dark.png"},
      {TrayIconState::Idle, "tray_idle_dark.png"}};
  for (const auto& [state, file] : light_cases) {
    service_->change_tray_icon(state);
    EXPECT_EQ(tray_->icon(), resources() / file);
  }
  // No window "main", or a theme that cannot be read: the plain pictures.
  for (auto main : {ThemedWindows::Main::Missing, ThemedWindows::Main::QueryFails}) {
    // Light comes first, so a _dark picture is showing and the return to the plain one is visible.
    windows_->main = ThemedWindows::Main::Light;
    service_->change_tray_icon(TrayIconState::Recording);
    windows_->main = main;
    service_->change_tray_icon(TrayIconState::Recording);
    EXPECT_EQ(tray_->icon(), resources() / "tray_recording.png");
  }
}

TEST_F(TrayTest, LightThemeAtCreationGivesTheDarkIdlePicture) {
  windows_->main = ThemedWindows::Main::Light;
  build();
  // This is the first picture ever set, the one chosen at creation.
  EXPECT_EQ(tray_->icons_shown().front(), resources() / "tray_idle_dark.png");
}

TEST_F(TrayTest, OffTheMainThreadAChangeIsPostedAndTheCallerGoesOn) {
  build();
  const auto menus = tray_->menus_installed();
  // The call returns on its own thread without touching the tray; the change is applied only when
  // run_main() runs the posted work.
  std::thread([&] { service_->change_tray_icon(TrayIconState::Recording); }).join();
  EXPECT_EQ(tray_->icon(), resources() / "tray_idle.png");
  // The number of menus installed is unchanged, so the menu was not rebuilt off the main thread
  // either.
  EXPECT_EQ(tray_->menus_installed(), menus);
  run_main();
  EXPECT_EQ(tray_->icon(), resources() / "tray_recording.png");
  EXPECT_EQ(tray_->menu().entries[2].id, "cancel");
}

TEST_F(TrayTest, ABrokenOrMissingPictureKeepsTheOldOneAndTheMenuFollows) {
  build();
  service_->change_tray_icon(TrayIconState::Transcribing);
  {
    // The recording picture is overwritten with text and the idle picture is removed, so neither
    // can be loaded.
    std::ofstream garbage(resources() / "tray_recording.png", std::ios::trunc);
    garbage << "not a picture";
  }
  std::filesystem::remove(resources() / "tray_idle.png");
  log::Capture capture;
  service_->change_tray_icon(TrayIconState::Recording);
  // Setting the picture fails and the transcribing picture stays, but the recording layout is
  // still installed.
  EXPECT_EQ(tray_->icon(), resources() / "tray_transcribing.png");
  EXPECT_EQ(tray_->menu().entries[2].id, "cancel");
  service_->change_tray_icon(TrayIconState::Idle);
  // Idle fails the same way: the transcribing picture remains while the menu becomes the idle
  // layout.
  EXPECT_EQ(tray_->icon(), resources() / "tray_transcribing.png");
  EXPECT_EQ(tray_->menu().entries.size(), 11u);
  EXPECT_TRUE(capture.contains(spdlog::level::err, "failed to set icon"));
}

TEST_F(TrayTest, APictureThatCannotBeLoadedAtCreationIsFatal) {
  std::filesystem::remove(resources() / "tray_idle.png");
  build_managers({});
  auto created = create_tray();
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().find("tray_idle.png"), std::string::npos) << created.error();
  // A failed creation registers no TrayIcon with the app state.
  EXPECT_EQ(app.try_get<pipeline::TrayIcon>(), nullptr);
}

TEST_F(TrayTest, HiddenWhenTheSettingIsOffAndStillKeptUpToDate) {
  set([](settings::AppSettings& s) { s.show_tray_icon = false; });
  log::Capture capture;
  build();
  // Turning show_tray_icon off hides the tray at creation, yet pictures keep following state
  // changes while it is hidden.
  EXPECT_FALSE(tray_->visible());
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Tray visibility set to: false"));
  service_->change_tray_icon(TrayIconState::Recording);
  EXPECT_EQ(tray_->icon(), resources() / "tray_recording.png");
  service_->set_tray_visibility(true);
  EXPECT_TRUE(tray_->visible());
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Tray visibility set to: true"));
}

TEST_F(TrayTest, HostWaitAnswersOnceAHostAppearsOrTheTimeRunsOut) {
  build();
  std::vector<bool> answers;
  // While no host is present, the answer is held back rather than given as false.
  service_->wait_for_host(std::chrono::seconds(3), [&](bool present) { answers.push_back(present); });
  EXPECT_TRUE(answers.empty());
  tray_->set_host_present(true);
  service_->wait_for_host(std::chrono::seconds(3), [&](bool present) { answers.push_back(present); });
  // The pending wait answers true when the host appears, and the new wait answers true at once.
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  tray_->set_host_present(false);
  service_->wait_for_host(std::chrono::seconds(3), [&](bool present) { answers.push_back(present); });
  // Expiring the waits makes the pending one answer false.
  tray_->expire_host_waits();
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace murmel::app::testing
