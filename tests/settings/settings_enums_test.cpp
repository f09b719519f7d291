/*
 * Checks the tables that tie each settings enumeration to its stored text and its debug name, and
 * the JSON readers and writers built on those tables. enum_entries<E>() yields the value, stored
 * text and debug name of each enumerator. The tests compare those lists, write each value and read
 * it back, then feed bad inputs and match the exact error text. The log level has its own reader
 * that folds case and takes integers, and the parse_* helpers apply the same matching to command
 * arguments.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/settings_enums.h"

namespace murmel::settings {
namespace {

using nlohmann::json;

// Flattens a table into (stored, debug) pairs in table order, so one EXPECT_EQ catches any entry
// that is reordered, renamed, added or dropped.
template <class E>
std::vector<std::pair<std::string, std::string>> texts() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : enum_entries<E>()) out.emplace_back(e.stored, e.debug);
  return out;
}

using Texts = std::vector<std::pair<std::string, std::string>>;

// Stored texts are lower snake case and debug names are camel case, as "ctrl_shift_v" against
// "CtrlShiftV". The table order listed here is also the order of the "expected one of" lists in
// reader errors.
TEST(SettingsEnums, StoredTextsAndDebugNamesInDeclaredOrder) {
  EXPECT_EQ(texts<SoundTheme>(), (Texts{{"marimba", "Marimba"}, {"pop", "Pop"}, {"custom", "Custom"}}));
  EXPECT_EQ(texts<OverlayPosition>(), (Texts{{"none", "None"}, {"top", "Top"}, {"bottom", "Bottom"}}));
  EXPECT_EQ(texts<LogLevel>(),
            (Texts{{"trace", "Trace"}, {"debug", "Debug"}, {"info", "Info"}, {"warn", "Warn"}, {"error", "Error"}}));
  EXPECT_EQ(texts<ModelUnloadTimeout>(),
            (Texts{{"never", "Never"}, {"immediately", "Immediately"}, {"min2", "Min2"}, {"min5", "Min5"},
                   {"min10", "Min10"}, {"min15", "Min15"}, {"hour1", "Hour1"}, {"sec5", "Sec5"}}));
  EXPECT_EQ(texts<RecordingRetentionPeriod>(),
            (Texts{{"never", "Never"}, {"preserve_limit", "PreserveLimit"}, {"days3", "Days3"}, {"weeks2", "Weeks2"},
                   {"months3", "Months3"}}));
  EXPECT_EQ(texts<PasteMethod>(),
            (Texts{{"ctrl_v", "CtrlV"}, {"direct", "Direct"}, {"none", "None"}, {"shift_insert", "ShiftInsert"},
                   {"ctrl_shift_v", "CtrlShiftV"}, {"external_script", "ExternalScript"}}));
  EXPECT_EQ(texts<ClipboardHandling>(),
            (Texts{{"dont_modify", "DontModify"}, {"copy_to_clipboard", "CopyToClipboard"}}));
  EXPECT_EQ(texts<AutoSubmitKey>(),
            (Texts{{"enter", "Enter"}, {"ctrl_enter", "CtrlEnter"}, {"cmd_enter", "CmdEnter"}}));
  EXPECT_EQ(texts<KeyboardImplementation>(), (Texts{{"framework", "Framework"}, {"tobrin_keys", "TobrinKeys"}}));
  EXPECT_EQ(texts<TypingTool>(), (Texts{{"auto", "Auto"}, {"wtype", "Wtype"}, {"kwtype", "Kwtype"},
                                        {"dotool", "Dotool"}, {"ydotool", "Ydotool"}, {"xdotool", "Xdotool"}}));
  EXPECT_EQ(texts<OrtAcceleratorSetting>(), (Texts{{"auto", "Auto"}, {"cpu", "Cpu"}, {"cuda", "Cuda"},
                                                   {"directml", "DirectMl"}, {"rocm", "Rocm"}}));
  // The named constant must equal Framework's stored text, "framework", so code that uses the
  // constant and code that uses the table agree.
  EXPECT_EQ(stored_text(KeyboardImplementation::Framework), kFrameworkKeyboardImplementation);
}

// The written JSON must be exactly the stored text as a JSON string, and reading it back must give
// the same enumerator. ASSERT leaves the helper at the first failed read, so value() is never
// taken from a failure.
template <class E>
void expect_round_trip() {
  for (const auto& e : enum_entries<E>()) {
    json written = enum_to_json(e.value);
    EXPECT_EQ(written, json(std::string(e.stored)));
    auto read = enum_from_json<E>(written);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), e.value);
  }
}

TEST(SettingsEnums, EveryValueWrittenAndReadBack) {
  expect_round_trip<SoundTheme>();
  expect_round_trip<OverlayPosition>();
  expect_round_trip<LogLevel>();
  expect_round_trip<ModelUnloadTimeout>();
  expect_round_trip<RecordingRetentionPeriod>();
  expect_round_trip<PasteMethod>();
  expect_round_trip<ClipboardHandling>();
  expect_round_trip<AutoSubmitKey>();
  expect_round_trip<KeyboardImplementation>();
  expect_round_trip<TypingTool>();
  expect_round_trip<OrtAcceleratorSetting>();
}

// When error is empty, the read must succeed and the stored text of its result must equal value.
// Otherwise the read must fail with exactly error.
struct ReadCase {
  std::string input;  // JSON text
  std::string error;  // expected error; empty when it reads as `value`
  std::string value = {};
};

template <class E>
void check_reads(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Each input is JSON text, parsed first, so a case can supply a number, null, an array or an
    // object as well as a string.
    auto read = enum_from_json<E>(json::parse(c.input));
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
    } else {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(stored_text(read.value()), c.value);
    }
  }
}

TEST(SettingsEnums, NamedReaderAcceptsStringOrSingleMemberObject) {
  // Matching is exact, so the debug name "Min5" and the near miss "min_5" both fail. A
  // single-member object reads when its key is a stored text and its value is null. A non-null
  // value fails as "expected unit", and an unknown key fails like an unknown string. Zero or two
  // members fail as not a single key.
  const char* timeouts = "expected one of `never`, `immediately`, `min2`, `min5`, `min10`, `min15`, `hour1`, `sec5`";
  check_reads<ModelUnloadTimeout>({
      {R"("min5")", "", "min5"},
      {R"({"min5": null})", "", "min5"},
      {R"("Min5")", (std::string("unknown variant `Min5`, ") + timeouts)},
      {R"("min_5")", (std::string("unknown variant `min_5`, ") + timeouts)},
      {R"({"min5": 0})", "invalid type: integer `0`, expected unit"},
      {R"({"later": 0})", (std::string("unknown variant `later`, ") + timeouts)},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"min5": null, "sec5": null})", "invalid value: map, expected map with a single key"},
  });
  // Any JSON kind other than string or object is the wrong type. The message gives the value for
  // scalars, as in integer `3`, but not for null or a sequence.
  check_reads<OverlayPosition>({
      {"3", "invalid type: integer `3`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {R"(["top"])", "invalid type: sequence, expected string or map"},
      {"1.5", "invalid type: floating point `1.5`, expected string or map"},
      {R"("Bottom")", "unknown variant `Bottom`, expected one of `none`, `top`, `bottom`"},
  });
  // With exactly two stored texts, the error reads "expected `a` or `b`" instead of "expected one
  // of".
  check_reads<ClipboardHandling>({
      {R"("keep")", "unknown variant `keep`, expected `dont_modify` or `copy_to_clipboard`"},
  });
  check_reads<KeyboardImplementation>({
      {R"("Framework")", "unknown variant `Framework`, expected `framework` or `tobrin_keys`"},
  });
  // An empty string is matched like any other text and appears as two bare backticks in the error.
  check_reads<PasteMethod>({
      {R"("")",
       "unknown variant ``, expected one of `ctrl_v`, `direct`, `none`, `shift_insert`, `ctrl_shift_v`, "
       "`external_script`"},
  });
}

// Letter case is ignored, so "WARN" and "Warn" both read as warn, but the accented "ÍNFO" is not
// folded. Integers 1 to 5 map 1 to trace through 5 to error. 0 and 6 are invalid values. A
// negative integer, a float, an object or null is reported as the wrong type with the log-level
// wording.
TEST(SettingsEnums, LogLevelReaderIgnoresCaseAndTakesIntegers) {
  const char* expect_kind = "expected a string or integer representing log level";
  check_reads<LogLevel>({
      {R"("WARN")", "", "warn"},
      {R"("Warn")", "", "warn"},
      {R"("Info")", "", "info"},
      {"1", "", "trace"},
      {"5", "", "error"},
      {R"("warning")", "unknown variant `warning`, expected one of `trace`, `debug`, `info`, `warn`, `error`"},
      {R"("ÍNFO")", "unknown variant `ÍNFO`, expected one of `trace`, `debug`, `info`, `warn`, `error`"},
      {"0", "invalid value: integer `0`, expected 1-5"},
      {"6", "invalid value: integer `6`, expected 1-5"},
      {"-1", (std::string("invalid type: integer `-1`, ") + expect_kind)},
      {"2.0", (std::string("invalid type: floating point `2.0`, ") + expect_kind)},
      {R"({"info": null})", (std::string("invalid type: map, ") + expect_kind)},
      {"null", (std::string("invalid type: null, ") + expect_kind)},
  });
  // A value built in code holds a positive number as a signed integer.
  EXPECT_EQ(enum_from_json<LogLevel>(json(3)).value(), LogLevel::Info);
}

// The parse_* helpers take plain argument text and give the same results and error texts as the
// JSON readers. Accelerator and timeout need an exact match, while the log level folds case:
// "DirectML" fails and "ERROR" reads as Error.
TEST(SettingsEnums, MatchersForCommandArguments) {
  EXPECT_EQ(parse_ort_accelerator("directml").value(), OrtAcceleratorSetting::DirectMl);
  EXPECT_EQ(parse_ort_accelerator("DirectML").error(),
            "unknown variant `DirectML`, expected one of `auto`, `cpu`, `cuda`, `directml`, `rocm`");
  EXPECT_EQ(parse_model_unload_timeout("sec5").value(), ModelUnloadTimeout::Sec5);
  EXPECT_EQ(parse_log_level("ERROR").value(), LogLevel::Error);
  EXPECT_EQ(parse_log_level("ERR").error(),
            "unknown variant `ERR`, expected one of `trace`, `debug`, `info`, `warn`, `error`");

  // log_level_number counts the other way from the reader's integers. Trace gives 5 and Error
  // gives 1, while the reader takes 1 as trace.
  const std::vector<std::pair<LogLevel, int>> numbers = {
      {LogLevel::Trace, 5}, {LogLevel::Debug, 4}, {LogLevel::Info, 3}, {LogLevel::Warn, 2}, {LogLevel::Error, 1}};
  for (auto [level, number] : numbers) EXPECT_EQ(log_level_number(level), number) << debug_name(level);
}

}  // namespace
}  // namespace murmel::settings
