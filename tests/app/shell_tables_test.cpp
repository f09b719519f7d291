// Tables of the shell's pure parts: the flags, the tray labels, the consent
// decoder and the answer to a later launch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli_args.h"
#include "app/second_instance.h"
#include "app/tray_strings.h"
#include "platform/consent.h"
#include "platform/fake/fake_consent.h"
#include "util/log.h"

namespace {

using murmel::app::CliArgs;
using murmel::app::parse_cli;

// Builds one expected CliArgs; raw carries the argv that parse_cli receives, so each case holds
// both its input and its expected result.
CliArgs switches(bool start_hidden, bool no_tray, bool toggle, bool cancel, bool debug,
                 std::vector<std::string> raw) {
  CliArgs args;
  args.start_hidden = start_hidden;
  args.no_tray = no_tray;
  args.toggle_transcription = toggle;
  args.cancel = cancel;
  args.debug = debug;
  args.raw = std::move(raw);
  return args;
}

TEST(ParseCli, SwitchesInAnyOrder) {
  // The second and third cases differ only in switch order, and the first is an empty argv with
  // every switch off.
  const CliArgs cases[] = {
      switches(false, false, false, false, false, {}),
      switches(true, false, false, false, true, {"--debug", "--start-hidden"}),
      switches(true, false, false, false, true, {"--start-hidden", "--debug"}),
      switches(false, true, true, true, false, {"--no-tray", "--toggle-transcription", "--cancel"}),
  };
  for (const auto& expected : cases) {
    auto outcome = parse_cli(expected.raw);
    // A set args field means the launch goes ahead; a run that goes ahead must print nothing and
    // report status 0.
    ASSERT_TRUE(outcome.args);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(outcome.out.empty() && outcome.err.empty());
    EXPECT_EQ(*outcome.args, expected);
  }
}

TEST(ParseCli, RejectedLaunchesEndWithStatusTwoAndTheUsageLine) {
  // Refused: unknown flags, a repeated switch, a value attached with "=", a wrong letter case,
  // bare words, and an unknown flag after a valid one. Each must give no args, status 2, nothing
  // on out, and an err that starts with "error: " and contains the usage line.
  const std::vector<std::vector<std::string>> rejected = {
      {"--version"}, {"-V"}, {"--debug", "--debug"}, {"--no-tray=1"}, {"--Debug"},
      {"debug"},     {"file.txt"}, {"--cancel", "-x"}, {"--start-hidden=true"}};
  for (const auto& argv : rejected) {
    // The last argument names the case in any failure output.
    SCOPED_TRACE(argv.back());
    auto outcome = parse_cli(argv);
    EXPECT_FALSE(outcome.args);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_TRUE(outcome.err.starts_with("error: ")) << outcome.err;
    EXPECT_NE(outcome.err.find("Usage: murmel [OPTIONS]"), std::string::npos) << outcome.err;
  }
}

TEST(ParseCli, HelpListsTheSwitchesInOrderThenHelp) {
  for (const char* flag : {"-h", "--help"}) {
    // Help is honoured even after a valid switch: no args, status 0, and the text goes to out
    // rather than err.
    auto outcome = parse_cli({"--cancel", flag});
    EXPECT_FALSE(outcome.args);
    EXPECT_EQ(outcome.exit_status, 0);
    const auto& help = outcome.out;
    EXPECT_TRUE(help.starts_with("Murmel - ")) << help;
    std::size_t at = help.find("Usage: murmel [OPTIONS]");
    ASSERT_NE(at, std::string::npos);
    for (const char* item : {"--start-hidden", "Start with the main window hidden", "--no-tray",
                             "Disable the system tray icon", "--toggle-transcription",
                             "Toggle transcription on/off (sent to running instance)", "--cancel",
                             "Cancel the current operation (sent to running instance)", "--debug",
                             "Enable debug mode with verbose logging", "--help"}) {
      // Each search starts where the previous item was found, so every item must appear after the
      // one before it; this is what checks the order.
      const auto next = help.find(item, at);
      ASSERT_NE(next, std::string::npos) << item << " missing or out of order in\n" << help;
      at = next;
    }
  }
}

TEST(TrayStrings, LanguageLookUp) {
  const auto en = murmel::app::get_tray_strings("en");
  const auto es = murmel::app::get_tray_strings("es");
  const auto pt = murmel::app::get_tray_strings("pt");
  EXPECT_EQ(en.check_updates, "Check for Updates...");
  EXPECT_EQ(es.copy_last_transcript, "Copiar la última transcripción");
  // Compares the whole struct, field by field, in declaration order.
  EXPECT_EQ(pt, (murmel::app::TrayStrings{"Cancelar", "Verificar Atualizações...", "Copiar última transcrição",
                                          "Modelo", "Sair", "Configurações...", "Descarregar modelo"}));
  struct Case {
    const char* language;
    const murmel::app::TrayStrings& expected;
  };
  // The cases expect only the part before the first "-" or "_" to count, case-sensitively: "pt-BR"
  // and "pt_PT" give Portuguese and "es_" gives Spanish. A leading space or dash, capitals, an
  // unknown code or an empty string fall back to English.
  const Case cases[] = {{"pt-BR", pt}, {"pt_PT", pt}, {"es-419", es}, {"en-GB", en}, {"fr", en},
                        {"de-DE", en}, {"", en},      {"-pt", en},    {"PT", en},    {"Pt-br", en},
                        {" pt", en},   {"es_", es}};
  for (const auto& c : cases) EXPECT_EQ(murmel::app::get_tray_strings(c.language), c.expected) << c.language;
}

using murmel::platform::ConsentValue;
using murmel::platform::PermissionAccess;

// Encodes each UTF-16 code unit as two bytes, low byte first. For example, 'd' (0x0064) becomes
// 0x64, 0x00, and 'Ý' (0x00DD) becomes 0xDD, 0x00.
ConsentValue utf16(std::u16string_view text, ConsentValue::Type type = ConsentValue::Type::string) {
  ConsentValue value;
  value.type = type;
  for (char16_t c : text) {
    value.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return value;
}

// Only "allow" or "deny", compared case-insensitively in ASCII alone, give an answer. Trailing
// NULs are trimmed, and a multi-string may hold just one word. A non-string type, any inner NUL in
// a plain string, extra or leading characters, an empty value, non-ASCII letters, an unpaired
// surrogate and an over-long value all give unknown.
TEST(ConsentDecoder, OnlyTheExactWordsAnswer) {
  using T = ConsentValue::Type;
  struct Case {
    const char* name;
    ConsentValue value;
    PermissionAccess expected;
  };
  auto odd = utf16(u"deny");
  // The extra byte makes nine bytes in all; the ninth is not half of a code unit and is ignored,
  // leaving "deny".
  odd.data.push_back(0x41);  // an odd last byte is dropped
  auto number = utf16(u"deny");
  // The same bytes under a non-string type must not be read as text.
  number.type = T::other;
  const Case cases[] = {
      {"deny", utf16(u"deny"), PermissionAccess::denied},
      {"DeNy", utf16(u"DeNy"), PermissionAccess::denied},
      {"ALLOW", utf16(u"ALLOW"), PermissionAccess::allowed},
      {"trailing NULs", utf16(std::u16string(u"Allow\0\0", 7)), PermissionAccess::allowed},
      {"expandable", utf16(u"deny", T::expandable_string), PermissionAccess::denied},
      {"multi, one word", utf16(std::u16string(u"deny\0\0", 6), T::multi_string), PermissionAccess::denied},
      {"multi, two words", utf16(std::u16string(u"deny\0x\0\0", 8), T::multi_string), PermissionAccess::unknown},
      {"plain string with inner NUL", utf16(std::u16string(u"deny\0x", 6)), PermissionAccess::unknown},
      {"odd byte", odd, PermissionAccess::denied},
      {"number type", number, PermissionAccess::unknown},
      {"space before", utf16(u" deny"), PermissionAccess::unknown},
      {"denied", utf16(u"denied"), PermissionAccess::unknown},
      {"empty", utf16(u""), PermissionAccess::unknown},
      {"non-ASCII capital stays", utf16(u"DENÝ"), PermissionAccess::unknown},
      {"unpaired surrogate", utf16(std::u16string(u"deny") + char16_t(0xD800)), PermissionAccess::unknown},
      {"long value", utf16(std::u16string(3000, u'a')), PermissionAccess::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(murmel::platform::decode_consent(c.value), c.expected) << c.name;
  // No stored value at all is also unknown.
  EXPECT_EQ(murmel::platform::decode_consent(std::nullopt), PermissionAccess::unknown);
}

TEST(ConsentDecoder, ReadsTheValueUnderTheKey) {
  using murmel::platform::ConsentHive;
  murmel::platform::fake::FakeConsent source;
  // The fake holds a value only under this hive and key, so the other hive and the desktop-apps
  // key below both find nothing and give unknown.
  source.set(ConsentHive::current_user, std::string(murmel::platform::kMicrophoneConsentKey), utf16(u"Deny"));
  EXPECT_EQ(read_microphone_consent(source, ConsentHive::current_user, murmel::platform::kMicrophoneConsentKey),
            PermissionAccess::denied);
  EXPECT_EQ(read_microphone_consent(source, ConsentHive::local_machine, murmel::platform::kMicrophoneConsentKey),
            PermissionAccess::unknown);
  EXPECT_EQ(read_microphone_consent(source, ConsentHive::current_user,
                                    murmel::platform::kMicrophoneConsentDesktopAppsKey),
            PermissionAccess::unknown);
}

// Records each call by name; coordinator is what send_toggle_press reports, so a test can model a
// missing transcription coordinator.
struct RecordingTarget final : murmel::app::SecondLaunchTarget {
  bool coordinator = true;
  std::vector<std::string> calls;
  bool send_toggle_press() override {
    calls.push_back("toggle");
    return coordinator;
  }
  void cancel_current_operation() override { calls.push_back("cancel"); }
  void show_main_window() override { calls.push_back("show"); }
};

TEST(OnSecondInstance, ArgumentsChooseOneAction) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  // Each launch leads to exactly one call. Toggle wins over cancel in either order, cancel counts
  // next to other switches, and anything not matched exactly (wrong case, other switches, an
  // attached value) shows the main window.
  const Case cases[] = {
      {{}, {"show"}},
      {{"--toggle-transcription"}, {"toggle"}},
      {{"--cancel", "--toggle-transcription"}, {"toggle"}},
      {{"--toggle-transcription", "--cancel"}, {"toggle"}},
      {{"--debug", "--cancel"}, {"cancel"}},
      {{"--Cancel"}, {"show"}},
      {{"--start-hidden"}, {"show"}},
      {{"--no-tray", "--debug"}, {"show"}},
      {{"--toggle-transcription=1"}, {"show"}},
  };
  for (const auto& c : cases) {
    RecordingTarget target;
    murmel::app::on_second_instance(target, c.args, "/tmp");
    EXPECT_EQ(target.calls, c.calls) << ::testing::PrintToString(c.args);
  }
}

TEST(OnSecondInstance, ToggleWithoutCoordinatorWarns) {
  murmel::log::Capture capture;
  RecordingTarget target;
  // With the toggle reported as undelivered, the handler must still try it once and then log a
  // warning.
  target.coordinator = false;
  murmel::app::on_second_instance(target, {"--toggle-transcription"}, "/");
  EXPECT_EQ(target.calls, std::vector<std::string>{"toggle"});
  ASSERT_TRUE(capture.contains(spdlog::level::warn, "TranscriptionCoordinator not initialized"));
  // The warning must carry this log target, not just the right text.
  for (const auto& record : capture.records()) {
    if (record.message == "TranscriptionCoordinator not initialized") {
      EXPECT_EQ(record.target, "murmel_lib::signal_handle");
    }
  }
}

}  // namespace
