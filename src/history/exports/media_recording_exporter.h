#pragma once
// The history's RecordingExporter for this system: the M4A copy through the
// AAC encoder and the container writer, the clipboard copy through the
// platform's clipboard.
#include <memory>

#include "history/m4a/aac_encoder.h"
#include "history/recording_exporter.h"
#include "platform/clipboard.h"

namespace murmel::history {

class MediaRecordingExporter final : public RecordingExporter {
 public:
  // clipboard: not owned, must outlive the exporter.
  explicit MediaRecordingExporter(platform::Clipboard& clipboard,
                                  m4a::AacEncoderFactory make_encoder = m4a::make_ffmpeg_aac_encoder);

  util::Result<std::filesystem::path> convert_wav_to_m4a(const std::filesystem::path& wav) override;
  util::Status copy_file_to_clipboard(const std::filesystem::path& file) override;

 private:
  platform::Clipboard& clipboard_;
  m4a::AacEncoderFactory make_encoder_;
};

}  // namespace murmel::history
