#pragma once
// FakeOpener: records what was opened; refuses the schemes the real layer
// refuses and paths that do not exist, and fails on request. Its desktop has
// microphone settings.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/opener.h"

namespace murmel::platform::fake {

class FakeOpener final : public Opener {
 public:
  util::Status open_url(std::string_view url) override;
  util::Status open_path(const std::filesystem::path& path) override;
  util::Status open_microphone_settings() override;

  // Control interface: "url:<text>", "path:<text>" or "microphone-settings", in order.
  std::vector<std::string> opened() const;
  // The next opens fail with this text (none: they succeed again).
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> error_;
};

}  // namespace murmel::platform::fake
