/*
 * Implements RecordingExporter by forwarding each call to the free functions for M4A conversion
 * and clipboard copying, passing the stored clipboard and encoder factory.
 */
#include "history/exports/media_recording_exporter.h"

#include "history/clipboard/recording_clipboard.h"
#include "history/m4a/m4a_converter.h"

namespace murmel::history {

MediaRecordingExporter::MediaRecordingExporter(platform::Clipboard& clipboard, m4a::AacEncoderFactory make_encoder)
    : clipboard_(clipboard), make_encoder_(make_encoder) {}

util::Result<std::filesystem::path> MediaRecordingExporter::convert_wav_to_m4a(const std::filesystem::path& wav) {
  return m4a::convert_wav_to_m4a(wav, make_encoder_);
}

util::Status MediaRecordingExporter::copy_file_to_clipboard(const std::filesystem::path& file) {
  return history::copy_file_to_clipboard(clipboard_, file);
}

}  // namespace murmel::history
