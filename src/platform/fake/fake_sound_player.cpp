#include "platform/fake/fake_sound_player.h"

#include <system_error>

namespace murmel::platform::fake {

// Scripted output devices, starting with two and the first as default, plus a player that logs
// every play attempt. Listing and play errors are one-shot; name errors are per device. A
// successful play holds no lock while it sleeps its duration on the injected clock, so overlapping
// plays show in playing().
FakeSoundPlayer::FakeSoundPlayer(std::shared_ptr<util::Clock> clock, std::chrono::milliseconds duration)
    : clock_(std::move(clock)),
      duration_(duration),
      names_{"Speakers", "Headphones"},
      name_errors_(2),
      default_(0) {}

util::Result<std::vector<OutputDevice>> FakeSoundPlayer::output_devices() {
  std::lock_guard lock(mutex_);
  if (listing_error_) {
    auto error = std::move(*listing_error_);
    listing_error_.reset();
    return util::fail(error);
  }
  std::vector<OutputDevice> devices;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // A name error makes only that device's name a failed Result; the device is still listed with
    // its index.
    devices.push_back(OutputDevice{i, name_errors_[i] ? util::Result<std::string>(util::fail(*name_errors_[i]))
                                                      : util::Result<std::string>(names_[i])});
  }
  return devices;
}

util::Status FakeSoundPlayer::play(const std::filesystem::path& file, std::optional<std::size_t> device,
                                   float volume) {
  std::unique_lock lock(mutex_);
  // Time is taken before any check, and refuse logs the attempt with ok false, so failed plays
  // also count for wait_for_plays.
  Play record{file, device, "", volume, false, clock_->now()};
  auto refuse = [&](std::string error) {
    plays_.push_back(record);
    changed_.notify_all();
    return util::Status(util::fail(std::move(error)));
  };
  if (play_error_) {
    auto error = std::move(*play_error_);
    play_error_.reset();
    return refuse(error);
  }
  // Checks run in order: armed play error, device resolution, range, then file; the device name is
  // filled in only once the index is in range.
  std::optional<std::size_t> index = device ? device : default_;
  if (!index) return refuse("No default output device available");
  if (*index >= names_.size()) return refuse("The output device is not available");
  record.device_name = names_[*index];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return refuse("Failed to open sound file: System error : No such file or directory.");

  record.ok = true;
  plays_.push_back(record);
  ++playing_;
  changed_.notify_all();
  // Unlocked so other calls, including further plays, proceed during the sleep.
  lock.unlock();
  // The sound takes its time whatever the volume.
  clock_->sleep_for(duration_);
  lock.lock();
  --playing_;
  changed_.notify_all();
  return {};
}

void FakeSoundPlayer::set_devices(std::vector<std::string> names, std::optional<std::size_t> default_index) {
  std::lock_guard lock(mutex_);
  names_ = std::move(names);
  // Name errors are reset to match the new count; the default index is not checked here but in
  // play.
  name_errors_.assign(names_.size(), std::nullopt);
  default_ = default_index;
}

void FakeSoundPlayer::fail_name(std::size_t index, std::string error) {
  std::lock_guard lock(mutex_);
  if (index < name_errors_.size()) name_errors_[index] = std::move(error);
}

void FakeSoundPlayer::fail_next_listing(std::string error) {
  std::lock_guard lock(mutex_);
  listing_error_ = std::move(error);
}

void FakeSoundPlayer::fail_next_play(std::string error) {
  std::lock_guard lock(mutex_);
  play_error_ = std::move(error);
}

std::vector<FakeSoundPlayer::Play> FakeSoundPlayer::plays() const {
  std::lock_guard lock(mutex_);
  return plays_;
}

int FakeSoundPlayer::playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

bool FakeSoundPlayer::wait_for_plays(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return plays_.size() >= n; });
}

}  // namespace murmel::platform::fake
