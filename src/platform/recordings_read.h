#pragma once
// The pages' one way to a file on disk: a recording, read from the canonical
// recordings folder by its plain file name.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace murmel::platform {

// True for a name that can only mean a file directly inside a folder: not
// empty, not "." or "..", no separator of any platform, no percent escape,
// no control character.
bool is_plain_file_name(std::string_view name);

// The bytes of the recording `file_name`, which must be a plain file name of
// a regular file directly inside the folder. Links are not followed.
util::Result<std::string> read_recording(const std::filesystem::path& recordings_folder, std::string_view file_name);

}  // namespace murmel::platform
