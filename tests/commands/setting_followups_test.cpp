// Follow-ups of setting commands: they run after the write (so they read the
// new value), a failing service changes neither the stored value nor the answer.
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "commands/shell_services.h"
#include "settings/settings_store.h"

namespace murmel::commands::test {
namespace {

// Doubles that note what they were asked and what the store held then.
class NotingShell final : public Autostart, public TrayControl, public OverlayPlacement {
 public:
  // Holds the store by reference so each recorded call can read the settings as they were at that
  // moment; the store must outlive the double.
  explicit NotingShell(platform::Store& store) : store_(store) {}
  // Both return the status of note, so setting `fail` makes enable and disable report an error.
  util::Status enable() override { return note("enable"); }
  util::Status disable() override { return note("disable"); }
  bool is_enabled() const override { return false; }
  // The tray and overlay calls drop the status note returns, so `fail` only affects autostart.
  void update_tray_menu(std::string_view language) override { note("menu " + std::string(language)); }
  void set_tray_visibility(bool visible) override { note(visible ? "show" : "hide"); }
  // Reads the position from the store rather than from an argument, so the recorded text shows
  // whether the call came after the write.
  void update_overlay_position() override {
    note("overlay at " + std::string(settings::stored_text(settings::get_settings(store_).overlay_position)));
  }
  // Call names in order; `seen` holds the settings snapshot for each call at the same index.
  std::vector<std::string> calls;
  std::vector<settings::AppSettings> seen;
  bool fail = false;

 private:
  // Records the call and the snapshot before looking at `fail`, so a failing call is still noted.
  util::Status note(std::string call) {
    calls.push_back(std::move(call));
    seen.push_back(settings::get_settings(store_));
    if (fail) return util::fail("no autostart folder");
    return util::ok();
  }
  platform::Store& store_;
};

// Registers the one shell object under all three service interfaces, so every follow-up lands in
// the same `calls` list.
struct FollowUpTest : ::testing::Test {
  FollowUpTest() {
    f.state.manage<Autostart>(shell);
    f.state.manage<TrayControl>(shell);
    f.state.manage<OverlayPlacement>(shell);
  }
  CommandFixture f;
  // Declared after `f`, so the fixture's store already exists when the double is built from it.
  std::shared_ptr<NotingShell> shell = std::make_shared<NotingShell>(*f.store);
};

TEST_F(FollowUpTest, AutostartRegistersAfterTheWriteAndAnnouncesEvenWhenItFails) {
  f.store_settings({{"autostart_enabled", false}});
  // Autostart registration will fail, yet the answer must stay ok and null.
  shell->fail = true;
  auto answer = f.call("change_autostart_setting", {{"enabled", true}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json(nullptr));
  ASSERT_EQ(shell->calls, std::vector<std::string>{"enable"});
  // The snapshot taken inside enable already shows true: the follow-up ran after the store write.
  EXPECT_TRUE(shell->seen[0].autostart_enabled);
  EXPECT_TRUE(f.stored().autostart_enabled);
  // The change is announced once even though registration failed.
  auto payloads = f.events->payloads("settings-changed");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0].dump(), R"({"setting":"autostart_enabled","value":true})");

  // Turning the setting off calls disable instead of enable.
  f.call("change_autostart_setting", {{"enabled", false}});
  EXPECT_EQ(shell->calls.back(), "disable");
}

TEST_F(FollowUpTest, TrayAndOverlayFollowTheNewValue) {
  f.call("change_app_language_setting", {{"language", "xx-YY"}});
  f.call("change_show_tray_icon_setting", {{"enabled", false}});
  f.call("change_overlay_position_setting", {{"position", "none"}});
  // An unknown position text ends up stored as bottom, which the overlay call then reads back.
  f.call("change_overlay_position_setting", {{"position", "sideways"}});
  EXPECT_EQ(shell->calls,
            (std::vector<std::string>{"menu xx-YY", "hide", "overlay at none", "overlay at bottom"}));
  EXPECT_EQ(shell->seen[0].app_language, "xx-YY");
  EXPECT_FALSE(shell->seen[1].show_tray_icon);
  // None of these three commands emits an event.
  EXPECT_TRUE(f.events->emitted().empty());
}

}  // namespace
}  // namespace murmel::commands::test
