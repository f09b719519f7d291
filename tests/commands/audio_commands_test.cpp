// The audio and device commands over the fake host, player and consent
// source, with the real recording manager and feedback sounds.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <fstream>

#include "managers_fixture.h"
#include "util/log.h"

namespace murmel::commands::test {
namespace {

namespace fs = std::filesystem;
using platform::fake::FakeDeviceSpec;

// Every list starts with this entry. It alone has is_default true, and its keys are in the order
// the answers must keep.
Json default_entry() { return Json{{"index", "default"}, {"name", "Default"}, {"is_default", true}}; }
// A listed device: index is a string and the entry is never marked default.
Json device(const char* index, const char* name) {
  return Json{{"index", index}, {"name", name}, {"is_default", false}};
}

TEST(AudioCommandsTest, MicrophoneListLedByTheDefaultEntryNoDeviceMarkedDefault) {
  ManagersFixture f;
  f.host->add_device(ManagersFixture::microphone("Built-in Microphone"));
  FakeDeviceSpec speakers;
  speakers.name = "HDMI Output";
  speakers.captures = false;
  speakers.plays = true;
  f.host->add_device(speakers);
  FakeDeviceSpec nameless = ManagersFixture::microphone("");
  nameless.name = std::nullopt;  // its name cannot be read
  f.host->add_device(nameless);
  f.host->add_device(ManagersFixture::microphone("USB Headset"));
  // Host indices run 0 built-in, 1 HDMI, 2 nameless, 3 USB headset, so the default is the headset.
  // The list skips the output-only device, numbers the microphones 0 to 2, and still marks none of
  // them default.
  f.host->set_default_input(3);

  auto answer = f.call("get_available_microphones");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value,
            Json::array({default_entry(), device("0", "Built-in Microphone"), device("1", "Unknown"),
                         device("2", "USB Headset")}));
  // Checking the first key tests the order as well as the content, which plain equality does not.
  EXPECT_EQ(answer.value[0].begin().key(), "index");  // keys in declared order

  // Once enumeration fails, the command answers with the host's message after a fixed prefix.
  f.host->fail_enumeration("no sound server");
  answer = f.call("get_available_microphones");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, Json("Failed to list audio devices: no sound server"));
}

TEST(AudioCommandsTest, OutputListNumbersThePlayersDevices) {
  ManagersFixture f;
  f.player->set_devices({"Speakers", "Headphones", "Dock"}, 0);
  // The device at position 1 cannot give its name, so it is listed as Unknown while keeping index
  // 1.
  f.player->fail_name(1, "gone");
  auto answer = f.call("get_available_output_devices");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value,
            Json::array({default_entry(), device("0", "Speakers"), device("1", "Unknown"), device("2", "Dock")}));

  // The listing failure comes back after the command's own prefix.
  f.player->fail_next_listing("host not running");
  answer = f.call("get_available_output_devices");
  EXPECT_EQ(answer.value, Json("Failed to list output devices: host not running"));
}

TEST(AudioCommandsTest, DeviceSettersStoreDefaultAsAbsentAndGettersAnswerIt) {
  struct Case {
    const char* setter;
    const char* getter;
    const char* field;
  };
  // Each pair gets a fresh fixture. An unset value reads back as default, Default with a capital
  // is an ordinary device name, and lowercase default is stored as null.
  for (const Case& c : {Case{"set_selected_microphone", "get_selected_microphone", "selected_microphone"},
                        Case{"set_selected_output_device", "get_selected_output_device", "selected_output_device"},
                        Case{"set_clamshell_microphone", "get_clamshell_microphone", "clamshell_microphone"}}) {
    SCOPED_TRACE(c.setter);
    ManagersFixture f;
    f.recording_manager();  // on demand: no stream open, only the setting changes
    EXPECT_EQ(f.call(c.getter).value, Json("default"));
    ASSERT_TRUE(f.call(c.setter, Args{{"deviceName", "Default"}}).ok);  // a device name, not the default
    EXPECT_EQ(f.stored_json().at(c.field), "Default");
    EXPECT_EQ(f.call(c.getter).value, Json("Default"));
    ASSERT_TRUE(f.call(c.setter, Args{{"deviceName", "default"}}).ok);
    EXPECT_TRUE(f.stored_json().at(c.field).is_null());
    EXPECT_EQ(f.call(c.getter).value, Json("default"));
    // A wrong key, device_name, is refused with a message that names the expected camelCase key
    // and the command twice.
    EXPECT_EQ(f.call(c.setter, Args{{"device_name", "x"}}).value,
              Json(std::string("invalid args `deviceName` for command `") + c.setter + "`: command " + c.setter +
                   " missing required key deviceName"));
  }
}

TEST(AudioCommandsTest, SelectedMicrophoneMovesAnOpenStream) {
  ManagersFixture f;
  auto first = f.host->add_device(ManagersFixture::microphone("Built-in Microphone"));
  auto usb = f.host->add_device(ManagersFixture::microphone("USB Headset"));
  FakeDeviceSpec broken = ManagersFixture::microphone("Broken Mic");
  broken.build_error = "device busy";
  f.host->add_device(broken);
  // Stored before the manager is made, so the manager starts always on with a stream on the first
  // microphone.
  f.store_settings({{"always_on_microphone", true}});
  auto manager = f.recording_manager();
  ASSERT_TRUE(manager->is_stream_open());
  ASSERT_EQ(first->open_streams(), 1);

  // Selecting another microphone closes the old stream and opens one on the chosen device.
  ASSERT_TRUE(f.call("set_selected_microphone", Args{{"deviceName", "USB Headset"}}).ok);
  EXPECT_EQ(first->open_streams(), 0);
  EXPECT_EQ(usb->open_streams(), 1);

  // The broken device refuses to build a stream; the error carries the command's prefix and the
  // device's own message.
  auto answer = f.call("set_selected_microphone", Args{{"deviceName", "Broken Mic"}});
  EXPECT_FALSE(answer.ok);
  ASSERT_TRUE(answer.value.is_string());
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("Failed to update selected device: ")) << answer.value;
  EXPECT_NE(answer.value.get<std::string>().find("device busy"), std::string::npos) << answer.value;
  EXPECT_EQ(f.stored_json().at("selected_microphone"), "Broken Mic");  // stored first, kept
  // The headset's stream is closed even though the new one failed.
  EXPECT_EQ(usb->open_streams(), 0);
}

TEST(AudioCommandsTest, MicrophoneModeStoredFirstAndTheManagerFollows) {
  ManagersFixture f;
  FakeDeviceSpec broken = ManagersFixture::microphone("Broken Mic");
  broken.build_error = "device busy";
  auto mic = f.host->add_device(broken);
  auto manager = f.recording_manager();

  // The only device cannot build a stream, so switching to always on fails, yet the stored setting
  // already says true.
  auto answer = f.call("update_microphone_mode", Args{{"alwaysOn", true}});
  EXPECT_FALSE(answer.ok);
  ASSERT_TRUE(answer.value.is_string());
  EXPECT_TRUE(answer.value.get<std::string>().starts_with("Failed to update microphone mode: ")) << answer.value;
  EXPECT_EQ(f.call("get_microphone_mode").value, Json(true));  // the setting, not the manager's mode
  EXPECT_EQ(manager->mode(), audio::MicrophoneMode::OnDemand);

  // The value in force already: only the setting is written.
  ASSERT_TRUE(f.call("update_microphone_mode", Args{{"alwaysOn", false}}).ok);
  EXPECT_EQ(f.call("get_microphone_mode").value, Json(false));
  EXPECT_EQ(manager->mode(), audio::MicrophoneMode::OnDemand);
  EXPECT_FALSE(manager->is_stream_open());
}

TEST(AudioCommandsTest, OnDemandDuringARecordingKeepsItsStreamUntilItEnds) {
  ManagersFixture f;
  auto mic = f.host->add_device(ManagersFixture::microphone("Built-in Microphone"));
  auto manager = f.recording_manager();
  // Switching to always on opens the stream without any recording running.
  ASSERT_TRUE(f.call("update_microphone_mode", Args{{"alwaysOn", true}}).ok);
  EXPECT_EQ(manager->mode(), audio::MicrophoneMode::AlwaysOn);
  EXPECT_TRUE(manager->is_stream_open());
  EXPECT_EQ(f.call("is_recording").value, Json(false));

  ASSERT_TRUE(manager->try_start_recording("transcribe").ok());
  EXPECT_EQ(f.call("is_recording").value, Json(true));
  // Switching to on demand while a recording runs changes the mode at once but leaves the stream
  // open.
  ASSERT_TRUE(f.call("update_microphone_mode", Args{{"alwaysOn", false}}).ok);
  EXPECT_EQ(manager->mode(), audio::MicrophoneMode::OnDemand);
  EXPECT_TRUE(manager->is_stream_open());
  EXPECT_EQ(mic->open_streams(), 1);

  // Under on-demand mode, ending the recording is what closes the stream.
  ASSERT_TRUE(manager->stop_recording("transcribe").has_value());
  EXPECT_FALSE(manager->is_stream_open());
  EXPECT_EQ(mic->open_streams(), 0);
  EXPECT_EQ(f.call("is_recording").value, Json(false));
}

// Mode changes from the page while dictations start and stop on another
// thread: neither side waits for the other for ever, and the stream ends as
// the last mode says.
TEST(AudioCommandsTest, ModeChangesRacingRecordingsNeverDeadlock) {
  ManagersFixture f;
  auto mic = f.host->add_device(ManagersFixture::microphone("Built-in Microphone"));
  auto manager = f.recording_manager();
  std::atomic<bool> stop{false};
  std::atomic<int> recordings{0};
  // A second thread starts and stops dictations in a loop until stop is set, counting each one
  // that started.
  auto dictations = std::async(std::launch::async, [&] {
    while (!stop) {
      if (manager->try_start_recording("transcribe").ok()) {
        (void)manager->stop_recording("transcribe");
        ++recordings;
      }
    }
  });
  // At least 40 changes, and on until some dictations have run alongside (bounded).
  auto page = std::async(std::launch::async, [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop makes at least 40 toggles. After that it goes on only while fewer than 5 dictations
    // have completed and 30 s have not passed. Example: with 3 dictations done by toggle 40, it
    // keeps going until the fifth one or the deadline.
    for (int i = 0; i < 40 || (recordings < 5 && std::chrono::steady_clock::now() < deadline); ++i) {
      // Even values of i ask for always on, so the calls alternate.
      auto answer = f.call("update_microphone_mode", Args{{"alwaysOn", i % 2 == 0}});
      EXPECT_TRUE(answer.ok) << answer.value.dump();
    }
    // A final on-demand call fixes the mode that the end checks expect.
    auto last = f.call("update_microphone_mode", Args{{"alwaysOn", false}});
    EXPECT_TRUE(last.ok) << last.value.dump();
  });
  // Each future gets 60 s; a future that is not ready by then is taken as a deadlock and fails the
  // test.
  ASSERT_EQ(page.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Set only after the page finishes, so dictations run throughout the mode changes.
  stop = true;
  ASSERT_EQ(dictations.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Fails if the page reached its deadline before five dictations had run.
  EXPECT_GE(recordings.load(), 5);
  EXPECT_EQ(manager->mode(), audio::MicrophoneMode::OnDemand);
  EXPECT_FALSE(manager->is_stream_open());
  EXPECT_EQ(mic->open_streams(), 0);
}

// Each byte of text is followed by a zero byte, which is little-endian UTF-16 for ASCII text; no
// terminating zeros are added.
platform::ConsentValue consent_text(std::string_view text) {
  platform::ConsentValue value;
  value.type = platform::ConsentValue::Type::string;
  for (char c : text) {
    value.data.push_back(static_cast<std::uint8_t>(c));
    value.data.push_back(0);
  }
  return value;
}

TEST(AudioCommandsTest, PermissionStatusCombinesTheThreeSwitches) {
  using platform::ConsentHive;
  struct Case {
    std::optional<const char*> device, app, desktop;
    const char* overall;
  };
  // In these cases any Deny makes the overall answer denied, even with the other switches unset.
  // Otherwise any unset switch gives unknown, and only three Allows give allowed.
  for (const Case& c : {Case{"Deny", "Allow", "Allow", "denied"}, Case{"Allow", std::nullopt, "Allow", "unknown"},
                        Case{"Allow", "Allow", "Allow", "allowed"}, Case{"Allow", "Allow", "Deny", "denied"},
                        Case{std::nullopt, "Deny", std::nullopt, "denied"}}) {
    ManagersFixture f;
    // An absent text leaves that key unset.
    auto set = [&](ConsentHive hive, std::string_view key, std::optional<const char*> text) {
      if (text) f.consent->set(hive, std::string(key), consent_text(*text));
    };
    set(ConsentHive::local_machine, platform::kMicrophoneConsentKey, c.device);
    set(ConsentHive::current_user, platform::kMicrophoneConsentKey, c.app);
    set(ConsentHive::current_user, platform::kMicrophoneConsentDesktopAppsKey, c.desktop);
    // Each switch is judged on its own: unset is unknown, Deny is denied, and any other text is
    // allowed.
    auto text = [](std::optional<const char*> t) { return !t ? "unknown" : std::string(*t) == "Deny" ? "denied" : "allowed"; };
    auto answer = f.call("get_windows_microphone_permission_status");
    ASSERT_TRUE(answer.ok);
    Json expected = Json::object();
    expected["supported"] = true;
    expected["overall_access"] = c.overall;
    expected["device_access"] = text(c.device);
    expected["app_access"] = text(c.app);
    expected["desktop_app_access"] = text(c.desktop);
    EXPECT_EQ(answer.value.dump(), expected.dump());  // members in declared order too
  }
}

TEST(AudioCommandsTest, PrivacySettingsThroughTheOpener) {
  ManagersFixture f;
  auto answer = f.call("open_microphone_privacy_settings");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, Json(nullptr));
  // The opener gets the fixed name microphone-settings, not a path.
  EXPECT_EQ(f.opener->requests(), std::vector<std::string>{"microphone-settings"});

  f.opener->fail_settings_with("No sound settings are installed");
  answer = f.call("open_microphone_privacy_settings");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, Json("Failed to open Windows microphone privacy settings: No sound settings are installed"));
}

TEST(AudioCommandsTest, TestSoundPlaysTheThemesFileWhateverTheFeedbackSetting) {
  ManagersFixture f;
  const fs::path data = *f.media.app_data_dir();
  fs::create_directories(data);
  // Only a custom stop sound is provided; the custom start file stays missing for the last step.
  fs::copy_file(fs::path(MURMEL_RESOURCES_DIR) / "marimba_stop.wav", data / "custom_stop.wav");
  // Feedback is off, yet the test sound still plays; the custom theme and the 0.5 volume come from
  // these settings.
  f.store_settings({{"sound_theme", "custom"}, {"audio_feedback", false}, {"audio_feedback_volume", 0.5}});
  f.player->set_devices({"Speakers", "Headphones"}, 0);
  ASSERT_TRUE(f.call("set_selected_output_device", Args{{"deviceName", "Headphones"}}).ok);

  log::Capture log;
  // Only exact lowercase start and stop are known. Other case, empty text and a trailing space are
  // each warned about and answered with null.
  for (const char* odd : {"Start", "STOP", "", "start "}) {
    auto answer = f.call("play_test_sound", Args{{"soundType", odd}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(nullptr));
    EXPECT_TRUE(log.contains(spdlog::level::warn, std::string("Unknown sound type: ") + odd));
  }
  EXPECT_TRUE(f.player->plays().empty());

  auto answer = f.call("play_test_sound", Args{{"soundType", "stop"}});
  EXPECT_EQ(answer.value, Json(nullptr));
  auto plays = f.player->plays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].file, data / "custom_stop.wav");
  // The sound plays on the device selected through the command above.
  EXPECT_EQ(plays[0].device_name, "Headphones");
  EXPECT_FLOAT_EQ(plays[0].volume, 0.5f);
  EXPECT_TRUE(plays[0].ok);

  // The custom start sound is missing: the failed play is logged, the call still answers null.
  answer = f.call("play_test_sound", Args{{"soundType", "start"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json(nullptr));
  EXPECT_TRUE(log.contains(spdlog::level::err, "Failed to play sound"));
}

TEST(AudioCommandsTest, CustomSoundsReportEachFile) {
  ManagersFixture f;
  // Each key tells whether that custom file exists in the app data folder; nothing exists yet.
  EXPECT_EQ(f.call("check_custom_sounds").value.dump(), R"({"start":false,"stop":false})");
  fs::create_directories(*f.media.app_data_dir());
  // The temporary stream closes at the end of the statement; only the file's existence is checked,
  // not that it holds valid audio.
  std::ofstream(*f.media.app_data_dir() / "custom_start.wav") << "RIFF";
  EXPECT_EQ(f.call("check_custom_sounds").value.dump(), R"({"start":true,"stop":false})");
}

}  // namespace
}  // namespace murmel::commands::test
