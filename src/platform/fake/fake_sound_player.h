#pragma once
// FakeSoundPlayer: a sound device that takes a fixed time per sound on the
// given clock. It has scripted output devices (one default), fails like the
// real player for a missing file or an unknown device, records every play
// (also the failed ones) and can fail the next listing or play.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound_player.h"
#include "util/clock.h"

namespace murmel::platform::fake {

class FakeSoundPlayer final : public SoundPlayer {
 public:
  struct Play {
    std::filesystem::path file;
    std::optional<std::size_t> device;  // as asked
    std::string device_name;            // the device that played (the default for none)
    float volume;
    bool ok;
    util::Clock::time_point began;  // on the player's clock
  };

  // Devices "Speakers" (index 0, the default) and "Headphones" (index 1).
  explicit FakeSoundPlayer(std::shared_ptr<util::Clock> clock,
                           std::chrono::milliseconds duration = std::chrono::milliseconds(400));

  bool available() const override { return true; }
  util::Result<std::vector<OutputDevice>> output_devices() override;
  util::Status play(const std::filesystem::path& file, std::optional<std::size_t> device, float volume) override;

  // Control side.
  void set_devices(std::vector<std::string> names, std::optional<std::size_t> default_index);
  // The device at `index` reports this error for its name.
  void fail_name(std::size_t index, std::string error);
  void fail_next_listing(std::string error);
  void fail_next_play(std::string error);

  std::vector<Play> plays() const;
  // Plays that have begun and not yet finished.
  int playing() const;
  // Waits (real time) until `n` plays have begun in all.
  bool wait_for_plays(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  std::shared_ptr<util::Clock> clock_;
  std::chrono::milliseconds duration_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> name_errors_;
  std::optional<std::size_t> default_;
  std::optional<std::string> listing_error_;
  std::optional<std::string> play_error_;
  std::vector<Play> plays_;
  int playing_ = 0;
};

}  // namespace murmel::platform::fake
