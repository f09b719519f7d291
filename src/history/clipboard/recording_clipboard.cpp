/*
 * Puts a recording on the clipboard as a one-file list through the platform clipboard, and builds
 * the raw DROPFILES block byte by byte from a UTF-8 path. Both reject a path that is not valid
 * UTF-8 with the same message.
 */
#include "history/clipboard/recording_clipboard.h"

#include "util/log.h"
#include "util/quoted_path.h"
#include "util/utf8.h"

namespace murmel::history {
namespace {
constexpr const char* kLog = "murmel_lib::clipboard";
constexpr const char* kInvalidPath = "Invalid file path: not valid UTF-8";
}  // namespace

util::Result<std::vector<std::uint8_t>> make_drop_files_block(std::string_view path_utf8) {
  auto units = util::utf8_to_utf16(path_utf8);
  if (!units) return util::fail(kInvalidPath);
  units->push_back(0);  // ends the path
  units->push_back(0);  // ends the list
  // A 20-byte header plus two bytes per UTF-16 unit: "a.wav" is 5 units plus the two terminators,
  // giving 34 bytes. Header bytes not set below stay zero.
  std::vector<std::uint8_t> block(20 + 2 * units->size(), 0);
  // Only the low byte of each little-endian field is written; 20 and 1 fit in one byte.
  block[0] = 20;  // pFiles
  block[16] = 1;  // fWide
  for (std::size_t i = 0; i < units->size(); ++i) {
    // Low byte first, as the little-endian layout needs.
    block[20 + 2 * i] = static_cast<std::uint8_t>((*units)[i] & 0xFF);
    block[21 + 2 * i] = static_cast<std::uint8_t>((*units)[i] >> 8);
  }
  return block;
}

util::Status copy_file_to_clipboard(platform::Clipboard& clipboard, const std::filesystem::path& path) {
  if (!util::is_valid_utf8(path.native())) return util::fail(kInvalidPath);
  if (auto written = clipboard.write_file_list({path}); !written) return written;
  log::info(kLog, "Copied file to clipboard via CF_HDROP: {}", util::quoted_path(path));
  return {};
}

}  // namespace murmel::history
