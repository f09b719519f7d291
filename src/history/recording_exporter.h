#pragma once
// RecordingExporter: what the history hands a saved recording to: the M4A
// copy beside it and the clipboard copy as a file. The history treats the
// M4A copy as best effort; a clipboard failure reaches the caller as text.
#include <filesystem>

#include "util/result.h"

namespace murmel::history {

class RecordingExporter {
 public:
  virtual ~RecordingExporter() = default;

  // Writes the M4A copy of a finished WAV recording (the same path with the
  // extension "m4a") and returns its path.
  virtual util::Result<std::filesystem::path> convert_wav_to_m4a(const std::filesystem::path& wav) = 0;

  // Puts one file on the clipboard as a file list, replacing what was there.
  virtual util::Status copy_file_to_clipboard(const std::filesystem::path& file) = 0;
};

}  // namespace murmel::history
