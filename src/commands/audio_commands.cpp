/*
 * Implements the audio and device commands over the settings store, the recording manager, the
 * input audio host and the sound player. A device choice is stored as an optional name: the text
 * "default" is held as no value and read back as "default", so pages only ever see strings.
 * Setters write the store first, and the microphone setters then ask the recording manager to
 * apply the change. Getters read the current settings record. Device lists from the host and the
 * player become AudioDevice entries, with a synthetic default entry placed in front.
 */
#include "commands/audio_commands.h"

#include "audio/input_stream.h"
#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::commands {
namespace {

using platform::PermissionAccess;
using settings::AppSettings;

// Maps the page's "default" to an empty optional, meaning the system default. Any other name,
// including an empty string, is stored as given.
std::optional<std::string> device_setting(const std::string& name) {
  if (name == kDefaultDeviceName) return std::nullopt;
  return name;
}

// The inverse of device_setting, so a stored choice round-trips: setting "Mic 2" and then reading
// gives "Mic 2", and an unset value gives "default".
std::string device_answer(const std::optional<std::string>& stored) { return stored.value_or(kDefaultDeviceName); }

// The list the pages show: the system default first, then every device as
// listed, none of them marked as the default.
std::vector<AudioDevice> with_default_entry(std::vector<AudioDevice> devices) {
  // The output always has one more entry than the input. The leading entry's index is "default",
  // which the setters map back to no setting.
  std::vector<AudioDevice> out;
  out.reserve(devices.size() + 1);
  out.push_back(AudioDevice{"default", "Default", true});
  for (auto& device : devices) {
    // Source flags are cleared so that the synthetic entry is the only one marked as default.
    device.is_default = false;
    out.push_back(std::move(device));
  }
  return out;
}

}  // namespace

// Denied returns at once. For example, (allowed, unknown, allowed) gives unknown, (unknown,
// denied, allowed) gives denied, and three allowed give allowed.
PermissionAccess overall_access(PermissionAccess device, PermissionAccess app, PermissionAccess desktop_app) {
  const PermissionAccess all[] = {device, app, desktop_app};
  bool unknown = false;
  for (auto access : all) {
    if (access == PermissionAccess::denied) return PermissionAccess::denied;
    unknown = unknown || access == PermissionAccess::unknown;
  }
  return unknown ? PermissionAccess::unknown : PermissionAccess::allowed;
}

util::Status update_microphone_mode(const AppHandle&, platform::Store& store,
                                    audio::AudioRecordingManager& recording_manager, bool always_on) {
  // Stored first and kept even when the stream cannot be opened.
  settings::update_settings(store, [&](AppSettings& s) { s.always_on_microphone = always_on; });
  // The manager makes the change in its own lock order.
  auto mode = always_on ? audio::MicrophoneMode::AlwaysOn : audio::MicrophoneMode::OnDemand;
  // A failure reaches the page as the manager's message after this prefix.
  return recording_manager.update_mode(mode).with_prefix("Failed to update microphone mode: ");
}

util::Result<bool> get_microphone_mode(const AppHandle&, platform::Store& store) {
  return settings::get_settings(store).always_on_microphone;
}

WindowsMicrophonePermissionStatus get_windows_microphone_permission_status(const AppHandle&,
                                                                           platform::Consent& consent) {
  using platform::ConsentHive;
  // supported keeps its default of true. Each switch is read on its own: the machine-wide
  // microphone key, the user's microphone key and the user's desktop-apps key. The verdict is then
  // combined from the three.
  WindowsMicrophonePermissionStatus status;
  status.device_access =
      platform::read_microphone_consent(consent, ConsentHive::local_machine, platform::kMicrophoneConsentKey);
  status.app_access =
      platform::read_microphone_consent(consent, ConsentHive::current_user, platform::kMicrophoneConsentKey);
  status.desktop_app_access = platform::read_microphone_consent(consent, ConsentHive::current_user,
                                                                platform::kMicrophoneConsentDesktopAppsKey);
  status.overall_access = overall_access(status.device_access, status.app_access, status.desktop_app_access);
  return status;
}

util::Status open_microphone_privacy_settings(const AppHandle&, platform::Opener& opener) {
  // The opener starts the settings and returns without waiting for them.
  return opener.open_microphone_settings()
      .with_prefix("Failed to open Windows microphone privacy settings: ");
}

util::Result<std::vector<AudioDevice>> get_available_microphones(const AppHandle&, platform::AudioHost& host) {
  auto listed = audio::list_input_devices(host);
  // A listing error is passed on with the prefix. On success each device keeps the index text and
  // name the host gave it.
  if (!listed) return util::fail("Failed to list audio devices: " + listed.error());
  std::vector<AudioDevice> devices;
  devices.reserve(listed->size());
  for (auto& device : *listed) devices.push_back(AudioDevice{std::move(device.index), std::move(device.name), false});
  return with_default_entry(std::move(devices));
}

util::Status set_selected_microphone(const AppHandle&, platform::Store& store,
                                     audio::AudioRecordingManager& recording_manager, std::string device_name) {
  settings::update_settings(store, [&](AppSettings& s) { s.selected_microphone = device_setting(device_name); });
  // An open stream moves to the new device; a closed one picks it up when it next opens.
  return recording_manager.update_selected_device().with_prefix("Failed to update selected device: ");
}

util::Result<std::string> get_selected_microphone(const AppHandle&, platform::Store& store) {
  return device_answer(settings::get_settings(store).selected_microphone);
}

util::Result<std::vector<AudioDevice>> get_available_output_devices(const AppHandle&, platform::SoundPlayer& player) {
  auto listed = player.output_devices();
  if (!listed) return util::fail("Failed to list output devices: " + listed.error());
  std::vector<AudioDevice> devices;
  devices.reserve(listed->size());
  // A missing name shows as "Unknown". The index is taken before the push, so it counts from zero:
  // the third output device becomes "2".
  for (const auto& device : *listed) {
    // Numbered among the output devices, as the input list is among the inputs.
    devices.push_back(AudioDevice{std::to_string(devices.size()), device.name ? *device.name : "Unknown", false});
  }
  return with_default_entry(std::move(devices));
}

util::Status set_selected_output_device(const AppHandle&, platform::Store& store, std::string device_name) {
  // The feedback player reads the setting at each sound.
  settings::update_settings(store, [&](AppSettings& s) { s.selected_output_device = device_setting(device_name); });
  // Nothing else has to be told, so the command succeeds once the store update returns.
  return util::ok();
}

util::Result<std::string> get_selected_output_device(const AppHandle&, platform::Store& store) {
  return device_answer(settings::get_settings(store).selected_output_device);
}

void play_test_sound(const AppHandle&, platform::Store& store, pipeline::FeedbackSounds& feedback,
                     std::string sound_type) {
  audio::FeedbackSound sound;
  // Only "start" and "stop" are known. Any other text logs a warning and returns without playing,
  // and the caller gets no error.
  if (sound_type == "start") {
    sound = audio::FeedbackSound::Start;
  } else if (sound_type == "stop") {
    sound = audio::FeedbackSound::Stop;
  } else {
    log::warn(kAudioCommandsLogTarget, "Unknown sound type: {}", sound_type);
    return;
  }
  // The theme is read at call time, so a test sound follows the current setting. When the feedback
  // object has no path for this theme and sound, nothing plays.
  const auto theme = settings::get_settings(store).sound_theme;
  // A failed playback is logged by the player's side.
  if (auto path = feedback.feedback_sound_path(theme, sound)) feedback.play_feedback_sound(*path);
}

CustomSounds check_custom_sounds(const AppHandle&, pipeline::FeedbackSounds& feedback) {
  // Asks the feedback object about the two custom sound names, "start" and "stop".
  return CustomSounds{feedback.custom_sound_exists("start"), feedback.custom_sound_exists("stop")};
}

util::Status set_clamshell_microphone(const AppHandle&, platform::Store& store, std::string device_name) {
  // The choice is only stored; unlike the selected microphone, the recording manager is not told
  // here.
  settings::update_settings(store, [&](AppSettings& s) { s.clamshell_microphone = device_setting(device_name); });
  return util::ok();
}

util::Result<std::string> get_clamshell_microphone(const AppHandle&, platform::Store& store) {
  return device_answer(settings::get_settings(store).clamshell_microphone);
}

bool is_recording(const AppHandle&, audio::AudioRecordingManager& recording_manager) {
  // The answer comes from the live manager, not from stored settings.
  return recording_manager.is_recording();
}

}  // namespace murmel::commands
