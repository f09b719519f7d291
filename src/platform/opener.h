#pragma once
// Opener: hands a URL or a path to the desktop's default handler, and opens
// the desktop's own settings for the microphone. Runs the handler from an
// argument vector, never through a shell.
#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace murmel::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // Only http, https, mailto and tel; any other scheme fails.
  virtual util::Status open_url(std::string_view url) = 0;
  // A file or folder with its default application; a missing path fails.
  virtual util::Status open_path(const std::filesystem::path& path) = 0;
  // The desktop's settings page for the microphone (on Linux its sound
  // settings), started without waiting for it. An opener that knows no
  // such page refuses.
  virtual util::Status open_microphone_settings() { return util::fail("No microphone settings page is known here"); }
};

}  // namespace murmel::platform
