#pragma once
// FakeClipboard: an in-memory clipboard that records the order of
// operations and, like a real one, can be held by "another application"
// (every call then fails as opening the clipboard would).
#include <mutex>
#include <variant>

#include "platform/clipboard.h"

namespace murmel::platform::fake {

class FakeClipboard final : public Clipboard {
 public:
  using Content = std::variant<std::monostate, std::string, std::vector<std::filesystem::path>>;

  bool available() const override { return true; }
  util::Result<std::optional<std::string>> read_text() override;
  util::Status write_text(const std::string& text) override;
  util::Status write_file_list(const std::vector<std::filesystem::path>& files) override;

  // "read_text", "write_text:<text>", "write_file_list:<path>|<path>", in order.
  std::vector<std::string> operations() const;
  Content content() const;
  // While held, every call fails and the content stays as it was.
  void hold_by_other_application(bool held);
  // The next write fails as if the content were refused.
  void refuse_next_write(std::string error);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> operations_;
  Content content_;
  bool held_ = false;
  std::optional<std::string> refuse_;
};

}  // namespace murmel::platform::fake
