/*
 * Builds and checks recording file names. It provides a test for names taken from outside, the
 * "murmel-<seconds>[-n].wav" pattern, a mutex-guarded counter that numbers the recordings of one
 * second, and the M4A path beside a recording.
 */
#include "history/recording_names.h"

namespace murmel::history {

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL would end the path early, where the name no longer is.
  using namespace std::string_view_literals;
  // The sv literal keeps the trailing NUL in the set; a plain string literal would stop at it and
  // leave NUL out.
  return name.find_first_of("\\/:\0"sv) == std::string_view::npos;
}

std::string recording_file_name(std::int64_t unix_seconds, int suffix) {
  std::string name = "murmel-" + std::to_string(unix_seconds);
  // For example, (100, 2) gives "murmel-100-2.wav" and (100, 0) gives "murmel-100.wav".
  if (suffix > 0) name += "-" + std::to_string(suffix);
  return name + ".wav";
}

int RecordingNameSuffixes::next(std::int64_t unix_seconds) {
  std::lock_guard lock(mutex_);
  // A call for a different second restarts the count: seconds 100, 100, 101 give 0, 1, 0.
  if (unix_seconds != second_) {
    second_ = unix_seconds;
    next_ = 0;
  }
  return next_++;
}

std::filesystem::path m4a_twin(const std::filesystem::path& recording) {
  std::filesystem::path twin = recording;
  // "dir/murmel-100.wav" becomes "dir/murmel-100.m4a".
  twin.replace_extension("m4a");
  return twin;
}

}  // namespace murmel::history
