#pragma once
// Names of recordings inside the recordings folder.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace murmel::history {

// A name that stays inside its folder: not empty, none of '\\', '/', ':' and NUL,
// and neither "." nor "..". Names from the database or the front end are used
// only when they pass.
bool is_plain_file_name(std::string_view name);

// "murmel-<seconds>.wav"; with a suffix n > 0, "murmel-<seconds>-<n>.wav".
std::string recording_file_name(std::int64_t unix_seconds, int suffix = 0);

// Hands out the name suffixes of one second in turn. A name freed by a
// deletion is never given out again in that second: a clean-up that lost the
// race for the old row would otherwise remove the new entry's files.
class RecordingNameSuffixes {
 public:
  // The next suffix of `unix_seconds` (0 first); a new second starts at 0.
  int next(std::int64_t unix_seconds);

 private:
  std::mutex mutex_;
  std::int64_t second_ = 0;  // guarded by mutex_
  int next_ = 0;             // guarded by mutex_
};

// The M4A copy beside a recording: the extension replaced (or added) by "m4a".
std::filesystem::path m4a_twin(const std::filesystem::path& recording);

}  // namespace murmel::history
