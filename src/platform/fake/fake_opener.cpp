/*
 * Records each successful open in order. A set error fails every call until it is cleared. URLs
 * and paths are checked as the real layer checks them.
 */
#include "platform/fake/fake_opener.h"

#include "platform/url_schemes.h"

namespace murmel::platform::fake {

util::Status FakeOpener::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  // Tested before the scheme check, so even a refused URL fails with the set error.
  if (error_) return util::fail(*error_);
  if (auto allowed = check_openable_url(url); !allowed) return allowed;
  opened_.push_back("url:" + std::string(url));
  return util::ok();
}

util::Status FakeOpener::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (error_) return util::fail(*error_);
  std::error_code ec;
  // With the error_code overload, a path whose status cannot be read counts as missing rather than
  // throwing.
  if (!std::filesystem::exists(path, ec)) return util::fail("No such file or directory: " + path.string());
  opened_.push_back("path:" + path.string());
  return util::ok();
}

util::Status FakeOpener::open_microphone_settings() {
  std::lock_guard lock(mutex_);
  if (error_) return util::fail(*error_);
  opened_.push_back("microphone-settings");
  return util::ok();
}

std::vector<std::string> FakeOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void FakeOpener::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

}  // namespace murmel::platform::fake
