#pragma once
// ScriptedExporter: a RecordingExporter for tests. The M4A copy is a small
// file written beside the WAV (the WAV must be there and carry a RIFF
// header, as a real reader needs); the clipboard keeps the last file list.
// Either side can be told to fail with a text.
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history/recording_exporter.h"
#include "history/recording_names.h"

namespace murmel::history::fake {

class ScriptedExporter final : public RecordingExporter {
 public:
  util::Result<std::filesystem::path> convert_wav_to_m4a(const std::filesystem::path& wav) override {
    std::lock_guard lock(mutex_);
    converted_.push_back(wav);
    if (convert_error_) return util::fail(*convert_error_);
    std::ifstream in(wav, std::ios::binary);
    char riff[4] = {};
    if (!in.read(riff, 4) || std::string(riff, 4) != "RIFF") return util::fail("Failed to open WAV: not a WAV file");
    const auto m4a = m4a_twin(wav);
    std::ofstream out(m4a, std::ios::binary | std::ios::trunc);
    out << "ftypM4A ";
    if (!out.flush()) return util::fail("Failed to create M4A: cannot write");
    return m4a;
  }

  util::Status copy_file_to_clipboard(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    if (clipboard_error_) return util::fail(*clipboard_error_);
    clipboard_ = file;
    return {};
  }

  void fail_conversion(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    convert_error_ = std::move(error);
  }
  void fail_clipboard(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    clipboard_error_ = std::move(error);
  }
  std::vector<std::filesystem::path> converted() const {
    std::lock_guard lock(mutex_);
    return converted_;
  }
  // The file on the clipboard, none when nothing was copied.
  std::optional<std::filesystem::path> clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> convert_error_;
  std::optional<std::string> clipboard_error_;
  std::vector<std::filesystem::path> converted_;
  std::optional<std::filesystem::path> clipboard_;
};

}  // namespace murmel::history::fake
