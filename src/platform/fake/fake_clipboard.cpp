/*
 * An in-memory clipboard behind a mutex: each call first logs its operation, then fails with one
 * fixed error while held, and otherwise reads or replaces a single content variant. A refusal
 * armed by refuse_next_write is spent by the first write that gets past the held test.
 */
#include "platform/fake/fake_clipboard.h"

namespace murmel::platform::fake {
namespace {
constexpr const char* kHeld = "OpenClipboard failed: Access is denied. (0x80070005)";
}

util::Result<std::optional<std::string>> FakeClipboard::read_text() {
  std::lock_guard lock(mutex_);
  operations_.push_back("read_text");
  if (held_) return util::fail(kHeld);
  // Only text content is returned; an empty clipboard or a file list reads as no text.
  if (auto* text = std::get_if<std::string>(&content_)) return std::optional<std::string>(*text);
  return std::optional<std::string>();
}

util::Status FakeClipboard::write_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  operations_.push_back("write_text:" + text);
  if (held_) return util::fail(kHeld);
  // Checked after the held test, so a write that fails for being held leaves the armed refusal for
  // a later write.
  if (refuse_) {
    auto error = *std::exchange(refuse_, std::nullopt);
    return util::fail("SetClipboardData failed: " + error);
  }
  content_ = text;
  return {};
}

util::Status FakeClipboard::write_file_list(const std::vector<std::filesystem::path>& files) {
  std::lock_guard lock(mutex_);
  std::string op = "write_file_list:";
  // Paths are joined with '|', e.g. {a, b} gives "write_file_list:a|b" and an empty list gives
  // "write_file_list:".
  for (std::size_t i = 0; i < files.size(); ++i) op += (i ? "|" : "") + files[i].string();
  operations_.push_back(op);
  if (held_) return util::fail(kHeld);
  if (refuse_) {
    auto error = *std::exchange(refuse_, std::nullopt);
    return util::fail("SetClipboardData failed: " + error);
  }
  content_ = files;
  return {};
}

std::vector<std::string> FakeClipboard::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

FakeClipboard::Content FakeClipboard::content() const {
  std::lock_guard lock(mutex_);
  return content_;
}

void FakeClipboard::hold_by_other_application(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
}

void FakeClipboard::refuse_next_write(std::string error) {
  std::lock_guard lock(mutex_);
  refuse_ = std::move(error);
}

}  // namespace murmel::platform::fake
