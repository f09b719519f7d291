#pragma once
// Opener through GIO's default handlers: the handler is started from its
// desktop entry with an argument vector, never through a shell.
#include "platform/opener.h"

namespace murmel::platform::linux_impl {

class GioOpener final : public Opener {
 public:
  util::Status open_url(std::string_view url) override;
  util::Status open_path(const std::filesystem::path& path) override;
};

}  // namespace murmel::platform::linux_impl
