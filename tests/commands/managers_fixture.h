#pragma once
// The command layer with the managers the shell registers: the real
// recording manager on the fake audio host, the real feedback sounds on the
// fake player, the real model catalogue downloading from a local HTTPS
// server, the real transcription manager (nothing loaded) and the real
// history over a temporary database.
#include <chrono>
#include <memory>
#include <optional>

#include "support/https_test_server.h"
#include "audio/manager/audio_recording_manager.h"
#include "command_fixture.h"
#include "history/fake/scripted_exporter.h"
#include "history/history_manager.h"
#include "models/model_manager.h"
#include "pipeline/feedback_sounds.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_consent.h"
#include "platform/fake/fake_sound_player.h"
#include "platform/fake/fake_system_mute.h"
#include "platform/opener.h"
#include "transcription/transcription_manager.h"
#include "util/clock.h"

namespace murmel::commands::test {

inline constexpr const char* kTinyModel = "tiny-file";
inline constexpr const char* kTinyBody = "tiny model bytes";

// Hands URLs of the schemes it knows to a handler that starts at once, as a
// desktop opener does; refuses the others and missing paths. Its desktop has
// microphone settings unless told otherwise. Records each request.
class SchemeOpener final : public platform::Opener {
 public:
  explicit SchemeOpener(std::vector<std::string> schemes = {"http", "https", "mailto", "tel"})
      : schemes_(std::move(schemes)) {}
  util::Status open_url(std::string_view url) override;
  util::Status open_path(const std::filesystem::path& path) override;
  // Recorded as "microphone-settings".
  util::Status open_microphone_settings() override;
  std::vector<std::string> requests() const;
  // Opening the microphone settings fails with this text (none: it succeeds).
  void fail_settings_with(std::optional<std::string> error);

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::optional<std::string> settings_error_;
};

struct ManagersOptions {
  // Sounds take this long on the player's clock.
  std::chrono::milliseconds sound_length{20};
  // The player's clock: the system clock unless given (a manual one holds every sound).
  std::shared_ptr<util::Clock> sound_clock;
};

// Outlives everything the application state holds (a base constructed first).
struct MediaFolders {
  platform::fake::TempPaths media{MURMEL_RESOURCES_DIR};  // resources: sounds and the detector
  platform::PortableDataDir portable;
};

class ManagersFixture : private MediaFolders, public CommandFixture {
 public:
  explicit ManagersFixture(ManagersOptions options = {});
  ~ManagersFixture();

  // A fake microphone at 16 kHz, mono.
  static platform::fake::FakeDeviceSpec microphone(std::string name);
  // A history row with its WAV file; returns the row id.
  std::int64_t add_history_entry(const std::string& file_name, std::int64_t timestamp, const std::string& text);

  using MediaFolders::media;
  std::shared_ptr<platform::fake::FakeAudioHost> host = std::make_shared<platform::fake::FakeAudioHost>();
  std::shared_ptr<platform::fake::FakeSoundPlayer> player;
  std::shared_ptr<SchemeOpener> opener = std::make_shared<SchemeOpener>();
  std::shared_ptr<platform::fake::FakeConsent> consent = std::make_shared<platform::fake::FakeConsent>();
  std::shared_ptr<platform::fake::FakeSystemMute> mute = std::make_shared<platform::fake::FakeSystemMute>();
  std::shared_ptr<pipeline::FeedbackSounds> feedback;
  test_support::HttpsTestServer server{paths.root()};
  std::shared_ptr<models::ModelManager> model_manager;
  std::shared_ptr<transcription::TranscriptionManager> transcription_manager;
  std::shared_ptr<history::fake::ScriptedExporter> exporter = std::make_shared<history::fake::ScriptedExporter>();
  std::shared_ptr<history::HistoryManager> history_manager;

  // Made on first use, after the test has set up its devices and settings.
  std::shared_ptr<audio::AudioRecordingManager> recording_manager();

 private:
  std::shared_ptr<audio::AudioRecordingManager> recording_;
};

}  // namespace murmel::commands::test
