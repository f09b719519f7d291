// One dictation through real parts: speech from the fake microphone into
// the real recorder and Silero detector, the real engine on a stand-in model
// that decodes any audio to a fixed text, the real history (SQLite row, WAV,
// M4A); a press and a release of "transcribe" in push-to-talk mode.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "pipeline/transcription_coordinator.h"
#include "pipeline_fixture.h"
#include "support/run_command.h"

namespace murmel::pipeline::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(PipelineTest, APushToTalkDictationEndsAtThePasteAndInTheHistory) {
  set([](settings::AppSettings& s) { s.push_to_talk = true; });
  build(PipelineOptions().with_model(fs::path(MURMEL_PARAKEET_STANDINS) / "fixed_script"));
  auto coordinator = std::make_shared<TranscriptionCoordinator>(app, clock_);
  app.manage(coordinator);

  coordinator->send_input("transcribe", "ctrl+space", true, true);
  ASSERT_TRUE(eventually([&] { return coordinator->stage().is_recording(); }));
  ASSERT_TRUE(microphone_->wait_signal_delivered(20s));
  coordinator->send_input("transcribe", "ctrl+space", false, true);

  ASSERT_TRUE(eventually([&] { return paste_->pasted().size() == 1; }, 60s));
  ASSERT_TRUE(eventually([&] { return coordinator->finished_count() == 1; }));
  settle();
  EXPECT_TRUE(coordinator->stage().is_idle());
  const std::string text = paste_->pasted()[0];
  EXPECT_EQ(text, "paciente dor.");

  const auto rows = history_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, text);
  EXPECT_EQ(rows[0].second, "<null>");

  // The recording and its M4A twin, read back by independent decoders.
  std::vector<fs::path> wavs;
  for (const auto& entry : fs::directory_iterator(history_->recordings_dir())) {
    if (entry.path().extension() == ".wav") wavs.push_back(entry.path());
  }
  ASSERT_EQ(wavs.size(), 1u);
  SF_INFO info{};
  SNDFILE* wav = sf_open(wavs[0].c_str(), SFM_READ, &info);
  ASSERT_NE(wav, nullptr);
  sf_close(wav);
  EXPECT_EQ(info.samplerate, 16000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_GE(info.frames, 16000) << "speech of a second or more passed the detector";

  auto m4a = wavs[0];
  m4a.replace_extension("m4a");
  auto probe = test_support::run_command({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate",
                                          "-of", "csv=p=0", m4a.string()});
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_TRUE(probe->output.starts_with("aac,")) << probe->output;

  // The recording went to the clipboard after the paste.
  const auto ops = clipboard_->operations();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back(), "write_file_list:" + m4a.string());
}

}  // namespace
}  // namespace murmel::pipeline::testing
