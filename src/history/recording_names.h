#pragma once
// Names of recordings inside the recordings folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace murmel::history {

// A name that stays inside its folder: not empty, none of '\\', '/', ':' and NUL,
// and neither "." nor "..". Names from the database or the front end are used
// only when they pass.
bool is_plain_file_name(std::string_view name);

// "murmel-<seconds>.wav"; with a suffix n > 0, "murmel-<seconds>-<n>.wav".
std::string recording_file_name(std::int64_t unix_seconds, int suffix = 0);

// The M4A copy beside a recording: the extension replaced (or added) by "m4a".
std::filesystem::path m4a_twin(const std::filesystem::path& recording);

}  // namespace murmel::history
