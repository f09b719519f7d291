#pragma once
// MonitorRecording: records a sink's monitor source with parec while it
// lives: what actually reached that output, as mono floats at 48 kHz.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace murmel::test_support {

class MonitorRecording {
 public:
  static constexpr int kRate = 48000;

  // monitor: a source name such as "null.monitor"; file: where parec writes.
  MonitorRecording(const std::string& monitor, std::filesystem::path file);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // Waits until parec delivers (the idle sink's silence), so that nothing
  // played afterwards is missed.
  bool wait_recording(std::chrono::seconds timeout) const;

  // Seconds of samples louder than `threshold`, once the recording holds at
  // least `quiet_after` seconds of silence after the last of them; none when
  // that does not happen within `timeout`. Counting samples, not the span
  // from first to last, keeps a gap from a busy machine out of the figure.
  std::optional<double> loud_seconds(float threshold, double quiet_after, std::chrono::seconds timeout) const;
  // Seconds of samples louder than `threshold` recorded so far.
  double loud_seconds_now(float threshold) const;

 private:
  std::filesystem::path file_;
  pid_t pid_ = -1;
};

}  // namespace murmel::test_support
