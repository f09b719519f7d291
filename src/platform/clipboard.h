#pragma once
// Clipboard: the system clipboard as text and as a list of files. Any thread
// may call; implementations that must serve the clipboard from the UI thread
// hand the request over and wait a bounded time.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace murmel::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Whether this desktop session offers the clipboard at all.
  virtual bool available() const = 0;

  // The clipboard's text, or none when it holds no text.
  virtual util::Result<std::optional<std::string>> read_text() = 0;
  virtual util::Status write_text(const std::string& text) = 0;

  // Replaces everything on the clipboard with these files (absolute paths),
  // as a file manager's "copy" would. Errors use the texts
  // "OpenClipboard failed: {}" (the clipboard could not be taken) and
  // "SetClipboardData failed: {}" (the content was refused).
  virtual util::Status write_file_list(const std::vector<std::filesystem::path>& files) = 0;
};

}  // namespace murmel::platform
