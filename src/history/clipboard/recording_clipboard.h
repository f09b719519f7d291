#pragma once
// A recording handed to other applications as a file on the clipboard.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "util/result.h"

namespace murmel::history {

// Puts one file on the clipboard as a file list, replacing everything else
// there. The path must be valid UTF-8.
util::Status copy_file_to_clipboard(platform::Clipboard& clipboard, const std::filesystem::path& path);

// The Windows drop-files block for one path: the 20-byte DROPFILES header
// (pFiles 20, fWide 1, little-endian) and the path in UTF-16 followed by two
// zero code units. Used by the Windows clipboard; kept here as plain data.
util::Result<std::vector<std::uint8_t>> make_drop_files_block(std::string_view path_utf8);

}  // namespace murmel::history
