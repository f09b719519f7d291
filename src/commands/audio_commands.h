#pragma once
// The audio and device commands: microphone mode and choice, the device
// lists, the output device for feedback sounds, the test sound, the custom
// sounds and the microphone consent.
#include <string>
#include <vector>

#include "audio/manager/audio_recording_manager.h"
#include "commands/app_handle.h"
#include "commands/audio_types.h"
#include "pipeline/feedback_sounds.h"
#include "platform/audio_host.h"
#include "platform/consent.h"
#include "platform/opener.h"
#include "platform/sound_player.h"
#include "platform/store.h"
#include "util/result.h"

namespace murmel::commands {

inline constexpr const char* kAudioCommandsLogTarget = "murmel_lib::commands::audio";

// The device setters take this text to mean "no setting": the system default.
inline constexpr const char* kDefaultDeviceName = "default";

// The combined verdict: denied when any switch denies, else unknown when any
// is unknown, else allowed.
platform::PermissionAccess overall_access(platform::PermissionAccess device, platform::PermissionAccess app,
                                          platform::PermissionAccess desktop_app);

util::Status update_microphone_mode(const AppHandle& app, platform::Store& store,
                                    audio::AudioRecordingManager& recording_manager, bool always_on);
util::Result<bool> get_microphone_mode(const AppHandle& app, platform::Store& store);
WindowsMicrophonePermissionStatus get_windows_microphone_permission_status(const AppHandle& app,
                                                                           platform::Consent& consent);
util::Status open_microphone_privacy_settings(const AppHandle& app, platform::Opener& opener);
util::Result<std::vector<AudioDevice>> get_available_microphones(const AppHandle& app, platform::AudioHost& host);
util::Status set_selected_microphone(const AppHandle& app, platform::Store& store,
                                     audio::AudioRecordingManager& recording_manager, std::string device_name);
util::Result<std::string> get_selected_microphone(const AppHandle& app, platform::Store& store);
util::Result<std::vector<AudioDevice>> get_available_output_devices(const AppHandle& app,
                                                                    platform::SoundPlayer& player);
util::Status set_selected_output_device(const AppHandle& app, platform::Store& store, std::string device_name);
util::Result<std::string> get_selected_output_device(const AppHandle& app, platform::Store& store);
// Plays whether or not audio feedback is on; returns when the sound has ended.
void play_test_sound(const AppHandle& app, platform::Store& store, pipeline::FeedbackSounds& feedback,
                     std::string sound_type);
CustomSounds check_custom_sounds(const AppHandle& app, pipeline::FeedbackSounds& feedback);
util::Status set_clamshell_microphone(const AppHandle& app, platform::Store& store, std::string device_name);
util::Result<std::string> get_clamshell_microphone(const AppHandle& app, platform::Store& store);
bool is_recording(const AppHandle& app, audio::AudioRecordingManager& recording_manager);

}  // namespace murmel::commands
