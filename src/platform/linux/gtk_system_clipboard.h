#pragma once
// The clipboard on a Linux desktop through GTK. GTK is single-threaded, so
// every request runs on the thread that runs the GLib main loop of
// `main_context`; other threads hand their request over and wait at most
// `wait` for it. The files of write_file_list are offered the way file
// managers offer copied files: "text/uri-list" and
// "x-special/gnome-copied-files".
#include <chrono>

#include "platform/clipboard.h"

namespace murmel::platform::linux_impl {

class GtkSystemClipboard final : public Clipboard {
 public:
  // main_context is a GMainContext* (not owned; nullptr: the default one).
  // GTK must already be initialised on the thread that runs its loop.
  explicit GtkSystemClipboard(void* main_context = nullptr,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

  bool available() const override;
  util::Result<std::optional<std::string>> read_text() override;
  util::Status write_text(const std::string& text) override;
  util::Status write_file_list(const std::vector<std::filesystem::path>& files) override;

 private:
  void* context_;
  std::chrono::milliseconds wait_;
};

// "file:///a%20b" for "/a b"; none for a relative path.
std::optional<std::string> file_uri(const std::filesystem::path& path);

}  // namespace murmel::platform::linux_impl
