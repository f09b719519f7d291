/*
 * Finds feedback sound files for a theme and plays them through the SoundPlayer on the output
 * device named in the settings, at the stored volume. Settings are read anew on each play, so a
 * changed device or volume applies to the next sound. Each background play runs on its own jthread
 * kept in background_ with a done flag; finished threads are pruned when the next one starts, and
 * the destructor joins whatever remains.
 */
#include "pipeline/feedback_sounds.h"

#include <system_error>
#include <utility>

#include "settings/settings_store.h"
#include "util/log.h"

namespace murmel::pipeline {
namespace {

const char* kind_text(audio::FeedbackSound sound) { return sound == audio::FeedbackSound::Start ? "start" : "stop"; }

}  // namespace

FeedbackSounds::FeedbackSounds(std::shared_ptr<platform::Store> settings, const platform::Paths& paths,
                               std::shared_ptr<platform::SoundPlayer> player, const platform::PortableDataDir& portable)
    : settings_(std::move(settings)), paths_(paths), player_(std::move(player)), portable_(portable) {}

FeedbackSounds::~FeedbackSounds() {
  // Swapped out under the lock, then cleared outside it, so the joins happen without holding
  // background_mutex_.
  std::list<Background> background;
  {
    std::lock_guard lock(background_mutex_);
    background.swap(background_);
  }
  background.clear();  // joins
}

std::optional<std::filesystem::path> FeedbackSounds::feedback_sound_path(settings::SoundTheme theme,
                                                                         audio::FeedbackSound sound) const {
  if (theme == settings::SoundTheme::Custom) {
    // Custom sounds live in the app data folder; when it cannot be resolved there is no path.
    auto dir = platform::resolve_app_data_dir(paths_, portable_);
    if (!dir) return std::nullopt;
    return *dir / (std::string("custom_") + kind_text(sound) + ".wav");
  }
  // "resources/<theme>_<kind>.wav", resolved against the resource folder.
  auto dir = paths_.resource_dir();
  if (!dir) return std::nullopt;
  // Gives "<stored theme text>_start.wav" or "<stored theme text>_stop.wav"; without a resource
  // folder there is no path.
  return *dir / (std::string(settings::stored_text(theme)) + "_" + kind_text(sound) + ".wav");
}

util::Result<std::optional<std::size_t>> FeedbackSounds::choose_device(const std::optional<std::string>& name) {
  // No name or "Default" gives the default device (an empty optional) without listing the devices.
  if (!name || *name == "Default") {
    log::debug(kAudioFeedbackLogTarget, "Using default device");
    return std::optional<std::size_t>();
  }
  auto devices = player_->output_devices();
  if (!devices) return util::fail(devices.error());
  for (const auto& device : *devices) {
    // A device whose name cannot be read fails the whole lookup, even if a later device would
    // match.
    if (!device.name) return util::fail(device.name.error());
    // The first device with exactly this name wins.
    if (*device.name == *name) return std::optional<std::size_t>(device.index);
  }
  // An unknown name falls back to the default device rather than failing.
  log::warn(kAudioFeedbackLogTarget, "Device '{}' not found, using default device", *name);
  return std::optional<std::size_t>();
}

util::Status FeedbackSounds::play_sound_file(const std::filesystem::path& file) {
  const auto settings = settings::get_settings(*settings_);
  auto device = choose_device(settings.selected_output_device);
  // A failed device lookup is returned without attempting to play.
  if (!device) return util::fail(device.error());
  return player_->play(file, *device, settings.audio_feedback_volume);
}

void FeedbackSounds::play_feedback_sound(const std::filesystem::path& file) {
  // Failures are only logged; the caller never learns of them.
  if (auto status = play_sound_file(file); !status) {
    log::error(kAudioFeedbackLogTarget, "Failed to play sound '{}': {}", file.string(), status.error());
  }
}

void FeedbackSounds::play_feedback_sound_in_background(std::filesystem::path file) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(background_mutex_);
  // Only threads whose done flag is set are destroyed, so their joins return almost at once;
  // unfinished ones stay in the list.
  background_.remove_if([](const Background& b) { return b.done->load(); });  // finished ones join at once
  background_.push_back(Background{done, std::jthread([this, file = std::move(file), done] {
                                     play_feedback_sound(file);
                                     // Set as the thread's last step, so a later prune only joins
                                     // threads that have finished playing.
                                     done->store(true);
                                   })});
}

bool FeedbackSounds::custom_sound_exists(std::string_view kind) const {
  auto dir = platform::resolve_app_data_dir(paths_, portable_);
  if (!dir) return false;
  std::error_code ec;
  // The error_code overload makes a filesystem error read as false instead of throwing.
  return std::filesystem::exists(*dir / ("custom_" + std::string(kind) + ".wav"), ec);
}

}  // namespace murmel::pipeline
