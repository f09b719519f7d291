// Every paste method's timeline on a stepping clock, its failures, and the
// job around it: what reaches the simulator and the clipboard, and when.
#include <gtest/gtest.h>

#include "paste_fixture.h"
#include "pipeline/paste/audio_paster.h"
#include "pipeline/paste/paste_job_service.h"
#include "platform/fake/manual_main_loop.h"
#include "util/log.h"

using namespace paste_test;
using murmel::platform::KeyDirection;
using murmel::platform::SimulatedKey;
using murmel::settings::AppSettings;
using murmel::settings::AutoSubmitKey;
using murmel::settings::ClipboardHandling;
using murmel::settings::PasteMethod;

namespace {

// One parameterized paste: the settings to apply to a fresh store, and the exact timeline expected
// when pasting "olá" over a clipboard that holds "antes".
struct TimelineCase {
  const char* name;
  std::function<void(AppSettings&)> settings;
  Timeline expected;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

class PasteTimelineTest : public PasteFixture, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(PasteTimelineTest, StepsHappenInOrderAtTheirTimes) {
  register_simulator();
  // Written to the inner clipboard, so it leaves no timeline line; this is the text a paste is
  // expected to read first and restore later.
  ASSERT_TRUE(clipboard_->write_text("antes").ok());
  configure(GetParam().settings);
  auto pasted = paste("olá");
  ASSERT_TRUE(pasted.ok()) << pasted.error();
  EXPECT_EQ(timeline(), GetParam().expected);
  // Every modifier that was pressed must be released by the end, whatever the method.
  EXPECT_TRUE(simulator_->held_keys().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Methods, PasteTimelineTest,
    ::testing::Values(
        TimelineCase{"CtrlVWithEnter",
                     [](AppSettings& s) {
                       // These expected lines fix the spacing. Keys wait the 60 ms delay after the
                       // clipboard write, Control is released 100 ms after the V click (t160), the
                       // saved text is restored 50 ms later (t210), and Return follows another 50
                       // ms later (t260).
                       s.paste_method = PasteMethod::CtrlV;
                       s.paste_delay_ms = 60;
                       s.auto_submit = true;
                       s.auto_submit_key = AutoSubmitKey::Enter;
                     },
                     {"t0 read_text", "t0 write_text:olá", "t60 Control down", "t60 V down", "t60 V up",
                      "t160 Control up", "t210 write_text:antes", "t260 Return down", "t260 Return up"}},
        TimelineCase{"ShiftInsert",
                     [](AppSettings& s) {
                       s.paste_method = PasteMethod::ShiftInsert;
                       // With no delay the keys go at t0, and the same 100 ms and 50 ms gaps put
                       // Shift up at t100 and the restore at t150.
                       s.paste_delay_ms = 0;
                     },
                     {"t0 read_text", "t0 write_text:olá", "t0 Shift down", "t0 Insert down", "t0 Insert up",
                      "t100 Shift up", "t150 write_text:antes"}},
        TimelineCase{"CtrlShiftVKeepingTheTextWithCtrlEnter",
                     [](AppSettings& s) {
                       s.paste_method = PasteMethod::CtrlShiftV;
                       s.paste_delay_ms = 10;
                       s.auto_submit = true;
                       s.auto_submit_key = AutoSubmitKey::CtrlEnter;
                       // CopyToClipboard writes the pasted text again as the last step, after the
                       // restore and after the Ctrl+Enter at t210, so the clipboard ends holding
                       // "olá".
                       s.clipboard_handling = ClipboardHandling::CopyToClipboard;
                     },
                     {"t0 read_text", "t0 write_text:olá", "t10 Control down", "t10 Shift down", "t10 V down",
                      "t10 V up", "t110 Shift up", "t110 Control up", "t160 write_text:antes", "t210 Control down",
                      "t210 Return down", "t210 Return up", "t210 Control up", "t210 write_text:olá"}},
        TimelineCase{"DirectWithCmdEnterAndTrailingSpace",
                     [](AppSettings& s) {
                       // Direct types the text without reading the clipboard. The trailing space
                       // is part of both the typed text and the copy, and the submit follows 50 ms
                       // after typing.
                       s.paste_method = PasteMethod::Direct;
                       s.auto_submit = true;
                       s.auto_submit_key = AutoSubmitKey::CmdEnter;
                       s.append_trailing_space = true;
                       s.clipboard_handling = ClipboardHandling::CopyToClipboard;
                     },
                     {"t0 type:olá ", "t50 Meta down", "t50 Return down", "t50 Return up", "t50 Meta up",
                      "t50 write_text:olá "}},
        TimelineCase{"NoneSendsNoKeyEvenWithAutoSubmit",
                     [](AppSettings& s) {
                       // None only copies the text: there is no read_text and no key, and
                       // auto-submit is ignored.
                       s.paste_method = PasteMethod::None;
                       s.auto_submit = true;
                       s.clipboard_handling = ClipboardHandling::CopyToClipboard;
                     },
                     {"t0 write_text:olá"}},
        TimelineCase{"ExternalProgramThenEnter",
                     [](AppSettings& s) {
                       // Only the submit key shows up, at t50; running the program leaves no
                       // clipboard line.
                       s.paste_method = PasteMethod::ExternalScript;
                       s.external_script_path = "/bin/true";
                       s.auto_submit = true;
                     },
                     {"t50 Return down", "t50 Return up"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A paste that must fail. arrange injects the failure into the fakes, error is the exact message
// returned, and clipboard_after is what the inner clipboard must hold afterwards.
struct FailureCase {
  const char* name;
  std::function<void(AppSettings&)> settings;
  std::function<void(FakeInputSimulator&, FakeClipboard&)> arrange;
  std::string text;
  std::string error;
  Timeline expected;
  std::string clipboard_after;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PasteFailureTest : public PasteFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PasteFailureTest, FirstFailingStepEndsThePasteWithNoKeyLeftHeld) {
  register_simulator();
  ASSERT_TRUE(clipboard_->write_text("antes").ok());
  configure(GetParam().settings);
  // Failures are armed after configure and before paste, so the injected failure hits the next
  // matching call, which belongs to this paste.
  GetParam().arrange(*simulator_, *clipboard_);
  auto pasted = paste(GetParam().text);
  ASSERT_FALSE(pasted.ok());
  EXPECT_EQ(pasted.error(), GetParam().error);
  EXPECT_EQ(timeline(), GetParam().expected);
  EXPECT_TRUE(simulator_->held_keys().empty());
  // content() is read as a string, so each case must leave text on the clipboard.
  EXPECT_EQ(std::get<std::string>(clipboard_->content()), GetParam().clipboard_after);
}

// Shared by two cases. CopyToClipboard and auto-submit are on so the cases can show that neither
// the copy nor the submit happens after an earlier failure.
const auto ctrl_v_with_submit = [](AppSettings& s) {
  s.paste_method = PasteMethod::CtrlV;
  s.paste_delay_ms = 60;
  s.auto_submit = true;
  s.clipboard_handling = ClipboardHandling::CopyToClipboard;
};

INSTANTIATE_TEST_SUITE_P(
    Steps, PasteFailureTest,
    ::testing::Values(
        FailureCase{"VClickReleasesControlAndNeitherRestoresNorSubmits", ctrl_v_with_submit,
                    [](FakeInputSimulator& sim, FakeClipboard&) {
                      // Control is released at t60 straight away, without the 100 ms wait. The
                      // restore is skipped, so the clipboard still holds "olá".
                      sim.fail_next(SimulatedKey::V, KeyDirection::Click, "input blocked");
                    },
                    "olá", "Failed to click V key: input blocked",
                    {"t0 read_text", "t0 write_text:olá", "t60 Control down", "t60 Control up"}, "olá"},
        FailureCase{"CtrlShiftVReleasesBothModifiers",
                    [](AppSettings& s) { s.paste_method = PasteMethod::CtrlShiftV; },
                    [](FakeInputSimulator& sim, FakeClipboard&) {
                      // No delay is set, yet the keys go at t60, the fresh store's value. The
                      // modifiers are released in reverse order, Shift before Control.
                      sim.fail_next(SimulatedKey::V, KeyDirection::Click, "input blocked");
                    },
                    "olá", "Failed to click V key: input blocked",
                    {"t0 read_text", "t0 write_text:olá", "t60 Control down", "t60 Shift down", "t60 Shift up",
                     "t60 Control up"},
                    "olá"},
        FailureCase{"SubmitKeyFailureSkipsTheClipboardCopy",
                    [](AppSettings& s) {
                      s.paste_method = PasteMethod::Direct;
                      s.auto_submit = true;
                      s.auto_submit_key = AutoSubmitKey::CtrlEnter;
                      s.clipboard_handling = ClipboardHandling::CopyToClipboard;
                    },
                    [](FakeInputSimulator& sim, FakeClipboard&) {
                      // The failing Return press still releases Control. The CopyToClipboard write
                      // is skipped, so "antes" remains.
                      sim.fail_next(SimulatedKey::Return, KeyDirection::Press, "input blocked");
                    },
                    "olá", "Failed to press Return key: input blocked",
                    {"t0 type:olá", "t50 Control down", "t50 Control up"}, "antes"},
        FailureCase{"RefusedClipboardSendsNoKey", ctrl_v_with_submit,
                    [](FakeInputSimulator&, FakeClipboard& clipboard) { clipboard.refuse_next_write("busy"); },
                    "olá", "Failed to write to clipboard: SetClipboardData failed: busy", {"t0 read_text", "t0 write_text:olá (failed)"},
                    "antes"},
        FailureCase{"TypedTextWithNulSendsNothing",
                    [](AppSettings& s) {
                      // A NUL byte is rejected before anything is sent: the timeline is empty,
                      // with not even a clipboard read.
                      s.paste_method = PasteMethod::Direct;
                      s.auto_submit = true;
                    },
                    [](FakeInputSimulator&, FakeClipboard&) {}, std::string("a\0b", 3),
                    "Failed to send text directly: the text contained a null byte", {}, "antes"},
        FailureCase{"ExternalProgramPathNotSet",
                    [](AppSettings& s) {
                      // An empty path fails before any clipboard or key step.
                      s.paste_method = PasteMethod::ExternalScript;
                      s.external_script_path = "";
                      s.auto_submit = true;
                    },
                    [](FakeInputSimulator&, FakeClipboard&) {}, "olá", "External script path is not configured", {},
                    "antes"}),
    [](const auto& info) { return std::string(info.param.name); });

// register_simulator is never called, so every method fails with the same error, None and
// ExternalScript included. The empty timeline shows that not even a clipboard read or write
// happened.
TEST_F(PasteFixture, WithoutTheSimulatorEveryMethodFailsAndNothingIsDelivered) {
  for (auto method : {PasteMethod::CtrlV, PasteMethod::Direct, PasteMethod::None, PasteMethod::ShiftInsert,
                      PasteMethod::CtrlShiftV, PasteMethod::ExternalScript}) {
    // Each pass overwrites the stored settings, so one store serves all six methods.
    configure([&](AppSettings& s) {
      s.paste_method = method;
      s.external_script_path = "/bin/true";
      s.clipboard_handling = ClipboardHandling::CopyToClipboard;
      s.auto_submit = true;
    });
    auto pasted = paste("olá");
    ASSERT_FALSE(pasted.ok());
    EXPECT_EQ(pasted.error(), murmel::pipeline::paste::kInputSimulatorNotInitialized);
  }
  EXPECT_TRUE(timeline().empty());
}

TEST_F(PasteFixture, LogsTheMethodAndNeverTheText) {
  register_simulator();
  configure([](AppSettings& s) {
    s.paste_method = PasteMethod::ShiftInsert;
    s.paste_delay_ms = 25;
  });
  murmel::log::Capture capture;
  ASSERT_TRUE(paste("pressão arterial").ok());
  // The info line names the method and the delay; the loop below checks that no captured record
  // contains the pasted words.
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Using paste method: ShiftInsert, delay: 25ms"));
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.message.find("pressão"), std::string::npos) << record.message;
  }
  configure([](AppSettings& s) { s.paste_method = PasteMethod::None; });
  ASSERT_TRUE(paste("x").ok());
  EXPECT_TRUE(capture.contains(spdlog::level::info, "PasteMethod::None selected - skipping paste action"));
}

// A hand-edited delay neither hangs the main thread nor overflows the wait:
// the text paste and the audio paste both wait at most 10 s and say so.
TEST_F(PasteFixture, AStoredDelayAboveTenSecondsWaitsTenSecondsWithAWarning) {
  register_simulator();
  struct Case {
    std::uint64_t stored;
    long long text_paste_ms, audio_paste_ms;
    bool warned;
  };
  // The text paste takes the capped 10000 ms delay plus the 100 ms before releasing Control and
  // the 50 ms before restoring, so 10150. The audio paste has no restore, so 10100. Only values
  // above 10000 warn, and UINT64_MAX checks that the cap holds at the top of the type.
  const Case cases[] = {
      {10'000, 10'000 + 150, 10'000 + 100, false},
      {10'001, 10'000 + 150, 10'000 + 100, true},
      {UINT64_MAX, 10'000 + 150, 10'000 + 100, true},
  };
  for (const auto& c : cases) {
    // Labels any failure with the stored value under test.
    SCOPED_TRACE(c.stored);
    configure([&](AppSettings& s) { s.paste_delay_ms = c.stored; });
    const auto warning = "paste_delay_ms of " + std::to_string(c.stored) + "ms is above the limit; using 10000ms";

    murmel::log::Capture capture;
    auto before = clock_->elapsed_ms();
    ASSERT_TRUE(paste("x").ok());
    EXPECT_EQ(clock_->elapsed_ms() - before, c.text_paste_ms);
    EXPECT_EQ(capture.contains(spdlog::level::warn, warning), c.warned);
    // The info line still reports the stored value, not the capped one.
    EXPECT_TRUE(capture.contains(spdlog::level::info,
                                 "Using paste method: CtrlV, delay: " + std::to_string(c.stored) + "ms"));

    // Cleared so the warning check below sees only the audio paste's own warning.
    capture.clear();
    before = clock_->elapsed_ms();
    murmel::pipeline::paste::auto_paste_audio(state_, *store_, *clock_);
    EXPECT_EQ(clock_->elapsed_ms() - before, c.audio_paste_ms);
    EXPECT_EQ(capture.contains(spdlog::level::warn, warning), c.warned);
  }
}

// The overlay and tray the job resets, recorded in one order.
struct Resets final : murmel::pipeline::RecordingOverlay, murmel::pipeline::TrayIcon {
  // Overlay and tray calls go into one list so a test can check their order relative to each
  // other; the tray state is printed as its integer value.
  std::vector<std::string> calls;
  void show_recording_overlay(std::string_view state) override { calls.push_back("show " + std::string(state)); }
  void hide_recording_overlay() override { calls.push_back("hide overlay"); }
  void change_tray_icon(murmel::pipeline::TrayIconState state) override {
    calls.push_back("tray " + std::to_string(static_cast<int>(state)));
  }
};

TEST_F(PasteFixture, TheJobRunsOnTheMainThreadLogsAndResetsOverlayAndTrayEitherWay) {
  // Posted jobs run only when run_pending is called, which lets the test check the state before
  // the main thread runs the job.
  auto loop = std::make_shared<murmel::platform::ManualMainLoop>();
  auto resets = std::make_shared<Resets>();
  auto paster = std::make_shared<murmel::pipeline::paste::TextPaster>(state_, store_, timed_clipboard_, clock_);
  murmel::pipeline::paste::PasteJobService service(loop, paster, resets, resets, clock_);
  murmel::log::Capture capture;
  capture.clear();

  ASSERT_TRUE(service.paste("olá", clock_->now(), [&] { resets->calls.push_back("finished"); }).ok());
  EXPECT_TRUE(resets->calls.empty()) << "the job waits for the main thread";
  // Exactly one job was queued. With no simulator registered the paste fails, yet the overlay is
  // still hidden, the tray reset and the callback run, in that order.
  EXPECT_EQ(loop->run_pending(), 1u);
  EXPECT_TRUE(capture.contains(spdlog::level::err, std::string("Failed to paste transcription: ") +
                                                       std::string(murmel::pipeline::paste::kInputSimulatorNotInitialized)));
  EXPECT_EQ(resets->calls, (std::vector<std::string>{"hide overlay", "tray 0", "finished"}));

  register_simulator();
  configure([](AppSettings& s) { s.paste_delay_ms = 0; });
  resets->calls.clear();
  const auto requested = clock_->now();
  ASSERT_TRUE(service.paste("olá", requested, [&] { resets->calls.push_back("finished"); }).ok());
  loop->run_pending();
  // 150 ms is the zero delay plus the 100 ms and 50 ms gaps, measured on the stepping clock.
  EXPECT_TRUE(capture.contains(spdlog::level::debug, "Text pasted successfully in 150ms"));
  EXPECT_EQ(resets->calls, (std::vector<std::string>{"hide overlay", "tray 0", "finished"}));

  // When the post is refused, paste reports failure and the finished callback must never run.
  loop->fail_posts(true);
  EXPECT_FALSE(service.paste("olá", requested, [] { FAIL() << "never called when not delivered"; }).ok());
}

TEST_F(PasteFixture, AudioPasteSleepsTheDelayThenSendsControlVWhateverTheMethod) {
  configure([](AppSettings& s) {
    s.paste_delay_ms = 60;
    s.paste_method = PasteMethod::None;
  });
  murmel::log::Capture capture;
  murmel::pipeline::paste::auto_paste_audio(state_, *store_, *clock_);
  EXPECT_EQ(clock_->elapsed_ms(), 60) << "sleeps even without a simulator";
  EXPECT_TRUE(capture.records().empty());

  register_simulator();
  murmel::pipeline::paste::auto_paste_audio(state_, *store_, *clock_);
  // The clock already stands at 60 from the first call, so the keys go at t120 after another 60 ms
  // delay, and Control goes up 100 ms later. No clipboard line appears, and the None method is
  // ignored.
  EXPECT_EQ(timeline(), (Timeline{"t120 Control down", "t120 V down", "t120 V up", "t220 Control up"}));
  EXPECT_TRUE(capture.contains(spdlog::level::info, "Audio auto-pasted to active window"));

  // The injected failure of the Control press is reported through the error log with its reason.
  simulator_->fail_next(SimulatedKey::Control, KeyDirection::Press, "input blocked");
  murmel::pipeline::paste::auto_paste_audio(state_, *store_, *clock_);
  EXPECT_TRUE(capture.contains(spdlog::level::err, "Failed to auto-paste audio: Failed to press modifier key: input blocked"));
}

}  // namespace
