/*
 * Checks that the exporter turns a WAV recording into an M4A file beside it with the same stem,
 * then hands that file to the clipboard as a one-item file list.
 */
#include "history/exports/media_recording_exporter.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_clipboard.h"
#include "wav_fixtures.h"

TEST(MediaRecordingExporter, WritesTheM4aTwinAndPutsItOnTheClipboard) {
  m4a_test::TempDir dir;
  murmel::platform::fake::FakeClipboard clipboard;
  murmel::history::MediaRecordingExporter exporter(clipboard);
  const auto wav = dir.path / "murmel-1700000000.wav";
  // One second of a 300 Hz tone at 16 kHz with amplitude 4000, written as 16-bit mono.
  m4a_test::write_wav_i16(wav, m4a_test::tone(300, 16000, 16000, 4000), 16000);

  auto m4a = exporter.convert_wav_to_m4a(wav);
  ASSERT_TRUE(m4a.ok()) << m4a.error();
  EXPECT_EQ(*m4a, dir.path / "murmel-1700000000.m4a");
  EXPECT_GT(std::filesystem::file_size(*m4a), 600u);

  ASSERT_TRUE(exporter.copy_file_to_clipboard(*m4a).ok());
  EXPECT_EQ(clipboard.operations(), (std::vector<std::string>{"write_file_list:" + m4a->string()}));
}
