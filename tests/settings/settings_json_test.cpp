/*
 * Checks the conversion of the whole AppSettings record, and of shortcut bindings, to and from
 * JSON. settings_to_json builds the stored form. settings_from_json reads either an object or a
 * positional array, with an environment that supplies defaults. serialize_app_settings builds a
 * separate reply text and settings_debug_text a log text. The tests compare against golden texts
 * and exact error strings, so wording, member order and number formatting are all pinned. Every
 * read passes pt_br_env(), so all defaults come from that one environment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "settings/settings_json.h"
#include "settings_test_data.h"
#include "util/log.h"

namespace murmel::settings {
namespace {

using nlohmann::json;
using testing::pt_br_env;

// These are the three members the reader requires, and leaving out any one fails with "missing
// field". read_with splices further members after them with a comma, so its argument must neither
// begin nor end with one.
const char* kMinimal = R"("bindings":{},"push_to_talk":true,"audio_feedback":false)";

// json::parse throws on malformed text, so every input handed to these helpers must be valid JSON.
util::Result<AppSettings> read_text(const std::string& text) { return settings_from_json(json::parse(text), pt_br_env()); }
util::Result<AppSettings> read_with(const std::string& members) {
  return read_text(std::string("{") + kMinimal + "," + members + "}");
}

// The stored form and the reply are different texts, each pinned by its own golden string.
// serialize_app_settings also accepts a Result and passes a failure's error through unchanged.
TEST(SettingsJson, DefaultRecordGoldenTexts) {
  const AppSettings defaults = default_settings(pt_br_env());
  EXPECT_EQ(settings_to_json(defaults).dump(), testing::default_stored_text());
  EXPECT_EQ(serialize_app_settings(defaults), testing::default_reply_text());
  EXPECT_EQ(serialize_app_settings(util::Result<AppSettings>(util::fail("no store"))).error(), "no store");
}

// The stored form must read back equal, field for field, to the record that produced it.
TEST(SettingsJson, StoredDefaultsReadBackEqual) {
  const AppSettings defaults = default_settings(pt_br_env());
  auto read = settings_from_json(settings_to_json(defaults), pt_br_env());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), defaults);
}

// A record with only the required members reads as the defaults, with two differences: bindings
// and custom words come out empty, and the two optional fields stay unset.
TEST(SettingsJson, AbsentMembersTakeFieldDefaults) {
  auto read = read_text(std::string("{") + kMinimal + "}");
  ASSERT_TRUE(read.ok()) << read.error();
  AppSettings expected = default_settings(pt_br_env());
  expected.bindings.clear();
  expected.custom_words.clear();  // absent words are none, not the 34 defaults
  EXPECT_EQ(read.value(), expected);
  EXPECT_FALSE(read->external_script_path.has_value());
  EXPECT_FALSE(read->custom_filler_words.has_value());
}

// Each case must fail with exactly this message. Member names are case-sensitive, so
// "Push_To_Talk" leaves push_to_talk missing. With audio_feedback 2 and push_to_talk 1, keys run
// audio_feedback, bindings, push_to_talk, so audio_feedback is reported. String values are quoted
// with their escapes restored. Unsigned targets are named by width, as usize or u64. A negative
// integer is an invalid value, not an invalid type.
TEST(SettingsJson, ReaderErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string m = kMinimal;
  const std::vector<Case> cases = {
      {"{}", "missing field `bindings`"},
      {R"({"bindings":{}})", "missing field `push_to_talk`"},
      {R"({"bindings":{},"push_to_talk":true})", "missing field `audio_feedback`"},
      {R"({"bindings":{},"Push_To_Talk":true,"audio_feedback":false})", "missing field `push_to_talk`"},
      // Member errors come before absent members, in ascending key order.
      {R"({"push_to_talk":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"audio_feedback":2,"push_to_talk":1,"bindings":{}})", "invalid type: integer `2`, expected a boolean"},
      {R"({"bindings":{},"push_to_talk":null,"audio_feedback":false})", "invalid type: null, expected a boolean"},
      {"{" + m + R"(,"selected_model":null})", "invalid type: null, expected a string"},
      {"{" + m + R"(,"selected_model":"ok","custom_words":1})", "invalid type: integer `1`, expected a sequence"},
      {"{" + m + R"(,"custom_filler_words":"a\"b\\c"})",
       R"(invalid type: string "a\"b\\c", expected a sequence)"},
      {"{" + m + R"(,"custom_words":null})", "invalid type: null, expected a sequence"},
      {"{" + m + R"(,"custom_words":["a",1]})", "invalid type: integer `1`, expected a string"},
      {"{" + m + R"(,"custom_filler_words":"um"})", "invalid type: string \"um\", expected a sequence"},
      {R"({"bindings":[],"push_to_talk":true,"audio_feedback":false})", "invalid type: sequence, expected a map"},
      {"{" + m + R"(,"history_limit":5.0})", "invalid type: floating point `5.0`, expected usize"},
      // Floats in their shortest digits, in plain notation.
      {"{" + m + R"(,"history_limit":1e23})",
       "invalid type: floating point `100000000000000000000000.0`, expected usize"},
      {"{" + m + R"(,"history_limit":-1.5e-7})", "invalid type: floating point `-0.00000015`, expected usize"},
      {"{" + m + R"(,"history_limit":123456.75})", "invalid type: floating point `123456.75`, expected usize"},
      {"{" + m + R"(,"history_limit":-1})", "invalid value: integer `-1`, expected usize"},
      {"{" + m + R"(,"paste_delay_ms":"60"})", "invalid type: string \"60\", expected u64"},
      {"{" + m + R"(,"extra_recording_buffer_ms":-5})", "invalid value: integer `-5`, expected u64"},
      {"{" + m + R"(,"audio_feedback_volume":null})", "invalid type: null, expected f32"},
      {"{" + m + R"(,"word_correction_threshold":"x\ny"})", "invalid type: string \"x\\ny\", expected f64"},
      {"{" + m + R"(,"sound_theme":"loud"})", "unknown variant `loud`, expected one of `marimba`, `pop`, `custom`"},
      {"{" + m + R"(,"log_level":7})", "invalid value: integer `7`, expected 1-5"},
      {"null", "invalid type: null, expected struct AppSettings"},
      {R"("text")", "invalid type: string \"text\", expected struct AppSettings"},
      {"12", "invalid type: integer `12`, expected struct AppSettings"},
      {"true", "invalid type: boolean `true`, expected struct AppSettings"},
  };
  // ASSERT_FALSE stops at the first input that reads successfully, because error() has nothing to
  // compare on a success.
  for (const auto& c : cases) {
    auto read = read_text(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

// Integer JSON is accepted for both float fields. The largest u64, 18446744073709551615, is read
// exactly, and the integer 2 reads as LogLevel::Debug.
TEST(SettingsJson, NumberForms) {
  auto read = read_with(R"("audio_feedback_volume":1,"word_correction_threshold":1,)"
                        R"("paste_delay_ms":18446744073709551615,"log_level":2)");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->audio_feedback_volume, 1.0f);
  EXPECT_EQ(read->word_correction_threshold, 1.0);
  EXPECT_EQ(read->paste_delay_ms, 18446744073709551615ull);
  EXPECT_EQ(read->log_level, LogLevel::Debug);

  // 0.8 is kept as the 32-bit value, stored widened, shown in its own form.
  AppSettings s = default_settings(pt_br_env());
  s.audio_feedback_volume = 0.8f;
  json stored = settings_to_json(s);
  // Widened to double, the 32-bit 0.8f prints as 0.800000011920929. Reading it back narrows to
  // exactly 0.8f again. The 64-bit threshold 0.18 needs no widening and prints as 0.18.
  EXPECT_EQ(stored["audio_feedback_volume"].dump(), "0.800000011920929");
  EXPECT_EQ(stored["word_correction_threshold"].dump(), "0.18");
  auto back = settings_from_json(json::parse(stored.dump()), pt_br_env());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->audio_feedback_volume, 0.8f);
  EXPECT_EQ(back->word_correction_threshold, 0.18);
  // The reply prints the 32-bit value in its shortest form, 0.8, unlike the stored form.
  EXPECT_NE(serialize_app_settings(s).find(R"("audio_feedback_volume":0.8,)"), std::string::npos);

  // Beyond the float range: an infinity with the sign kept.
  auto huge = read_with(R"("audio_feedback_volume":-1e39)");
  ASSERT_TRUE(huge.ok());
  // -1e39 is beyond the float range, so it narrows to an infinity and not to an error; the sign
  // check tells it from +inf.
  EXPECT_TRUE(std::isinf(huge->audio_feedback_volume));
  EXPECT_LT(huge->audio_feedback_volume, 0);
}

// Writing does not fail on a non-finite float. The stored form replaces each one with its field
// default, 1.0 for the volume and 0.18 for the threshold, and logs a warning naming the field.
// Other fields, such as history_limit 9, are stored as set.
TEST(SettingsJson, NonFiniteFloatsAreStoredAsTheirDefaults) {
  log::Capture capture;
  AppSettings s = default_settings(pt_br_env());
  s.audio_feedback_volume = INFINITY;
  s.word_correction_threshold = NAN;
  s.history_limit = 9;
  json stored = settings_to_json(s);
  EXPECT_EQ(stored["audio_feedback_volume"], json(1.0));
  EXPECT_EQ(stored["word_correction_threshold"], json(0.18));
  EXPECT_TRUE(capture.contains(spdlog::level::warn, "audio_feedback_volume"));
  EXPECT_TRUE(capture.contains(spdlog::level::warn, "word_correction_threshold"));
  auto back = settings_from_json(stored, pt_br_env());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->history_limit, 9u);

  // The reply is not read back by this reader: it shows them as null.
  std::string reply = serialize_app_settings(s);
  EXPECT_NE(reply.find(R"("audio_feedback_volume":null,)"), std::string::npos);
  EXPECT_NE(reply.find(R"("word_correction_threshold":null,)"), std::string::npos);
}

TEST(SettingsJson, ArrayForm) {
  const AppSettings defaults = default_settings(pt_br_env());
  json full = json::array();
  json stored = settings_to_json(defaults);
  // The reply lists the members in declared order, the order of the array.
  const auto reply = nlohmann::ordered_json::parse(serialize_app_settings(defaults));
  for (const auto& [key, value] : reply.items()) full.push_back(stored.at(key));
  ASSERT_EQ(full.size(), 42u);

  auto all = settings_from_json(full, pt_br_env());
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all.value(), defaults);

  // Each position holds the field of that name: a changed element changes
  // the same field as the changed member of the object form.
  AppSettings other = defaults;
  // Every field gets a non-default value, so ASSERT_NE in the loop below holds for each member.
  // Any field left at its default would stop the test there.
  other.bindings.erase("cancel");
  other.push_to_talk = false;
  other.audio_feedback = true;
  other.audio_feedback_volume = 0.5f;
  other.sound_theme = SoundTheme::Pop;
  other.start_hidden = other.autostart_enabled = other.update_checks_enabled = false;
  other.selected_model = "other-model";
  other.always_on_microphone = true;
  other.selected_microphone = "mic";
  other.clamshell_microphone = "lid mic";
  other.selected_output_device = "speakers";
  other.translate_to_english = true;
  other.selected_language = "pt";
  other.overlay_position = OverlayPosition::Top;
  other.debug_mode = true;
  other.log_level = LogLevel::Warn;
  other.custom_words = {"a"};
  other.model_unload_timeout = ModelUnloadTimeout::Sec5;
  other.word_correction_threshold = 0.3;
  other.history_limit = 7;
  other.recording_retention_period = RecordingRetentionPeriod::Weeks2;
  other.paste_method = PasteMethod::Direct;
  other.clipboard_handling = ClipboardHandling::CopyToClipboard;
  other.auto_submit = true;
  other.auto_submit_key = AutoSubmitKey::CtrlEnter;
  other.mute_while_recording = other.append_trailing_space = other.experimental_enabled = true;
  other.app_language = "es";
  other.keyboard_implementation = KeyboardImplementation::Framework;
  other.show_tray_icon = false;
  other.paste_delay_ms = 61;
  other.typing_tool = TypingTool::Xdotool;
  other.external_script_path = "/bin/x";
  other.custom_filler_words = std::vector<std::string>{"um"};
  other.ort_accelerator = OrtAcceleratorSetting::Cpu;
  other.extra_recording_buffer_ms = 3;
  other.copy_audio_to_clipboard = other.paste_text_to_active_window = false;
  other.paste_audio_to_active_window = true;
  const json changed = settings_to_json(other);
  std::size_t position = 0;
  // For each position, one element of the array form and the member of the same name in the object
  // form are swapped for the changed value. Both must read to the same record, which ties position
  // n to the n-th member of the reply.
  for (const auto& [key, value] : reply.items()) {
    SCOPED_TRACE(key);
    ASSERT_NE(changed.at(key), stored.at(key));
    json array = full;
    array[position++] = changed.at(key);
    json object = stored;
    object[key] = changed.at(key);
    auto from_array = settings_from_json(array, pt_br_env());
    auto from_object = settings_from_json(object, pt_br_env());
    ASSERT_TRUE(from_array.ok() && from_object.ok());
    EXPECT_EQ(from_array.value(), from_object.value());
  }

  json short36 = json::array();  // positions 36 to 41 absent
  // Position 35 is external_script_path. A 36-element array reads, and the six trailing fields
  // take defaults such as Auto and 0.
  for (std::size_t i = 0; i < 36; ++i) short36.push_back(full[i]);
  short36[35] = "/usr/bin/paste-it";
  auto partial = settings_from_json(short36, pt_br_env());
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial->external_script_path, "/usr/bin/paste-it");
  EXPECT_EQ(partial->ort_accelerator, OrtAcceleratorSetting::Auto);
  EXPECT_EQ(partial->extra_recording_buffer_ms, 0u);

  struct Case {
    std::size_t length;
    std::string error;
  };
  // Lengths 0, 1 and 2 report themselves, while length 3 reports 35, like 35 itself. 36 is the
  // shortest length that reads, as short36 shows, and 43 fails as too long.
  const std::vector<Case> cases = {
      {0, "invalid length 0, expected struct AppSettings with 42 elements"},
      {1, "invalid length 1, expected struct AppSettings with 42 elements"},
      {2, "invalid length 2, expected struct AppSettings with 42 elements"},
      {3, "invalid length 35, expected struct AppSettings with 42 elements"},
      {35, "invalid length 35, expected struct AppSettings with 42 elements"},
      {43, "invalid length 43, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    json array = json::array();
    // Positions past 42 are filled with true only to make the array longer.
    for (std::size_t i = 0; i < c.length; ++i) array.push_back(i < 42 ? full[i] : json(true));
    auto read = settings_from_json(array, pt_br_env());
    ASSERT_FALSE(read.ok()) << c.length;
    EXPECT_EQ(read.error(), c.error) << c.length;
  }
  // An element of the wrong kind is reported before the length.
  json bad = json::array({json::object(), 1});
  // In [{}, 1], element 0 reads as bindings and element 1 as push_to_talk, so the integer fails as
  // a boolean before the short length counts.
  EXPECT_EQ(settings_from_json(bad, pt_br_env()).error(), "invalid type: integer `1`, expected a boolean");
}

// A binding reads from an object with named members or from a five-element array in the order id,
// name, description, default_binding, current_binding. The object's extra "enabled" member does
// not stop the read.
TEST(SettingsJson, Bindings) {
  const json object = json::parse(
      R"({"id":"transcribe","name":"T","description":"D","default_binding":"ctrl+space","current_binding":"f9","enabled":true})");
  auto from_object = binding_from_json(object);
  ASSERT_TRUE(from_object.ok()) << from_object.error();
  EXPECT_EQ(from_object.value(), (ShortcutBinding{"transcribe", "T", "D", "ctrl+space", "f9"}));
  auto from_array = binding_from_json(json::parse(R"(["transcribe","T","D","ctrl+space","f9"])"));
  ASSERT_TRUE(from_array.ok());
  EXPECT_EQ(from_array.value(), from_object.value());

  struct Case {
    std::string text;
    std::string error;
  };
  // The array form follows the same length rules as the record: four elements is too short and six
  // is too many. The object form reports the first missing member in field order.
  const std::vector<Case> cases = {
      {R"(["a","b","c","d"])", "invalid length 4, expected struct ShortcutBinding with 5 elements"},
      {R"(["a","b","c","d","e","f"])", "invalid length 6, expected fewer elements in array"},
      {R"(["a","b",3,"d","e"])", "invalid type: integer `3`, expected a string"},
      {R"({"id":"a","name":"b","description":"c","default_binding":"d"})", "missing field `current_binding`"},
      {R"({"name":"b"})", "missing field `id`"},
      {R"({"id":1})", "invalid type: integer `1`, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct ShortcutBinding"},
  };
  for (const auto& c : cases) {
    auto read = binding_from_json(json::parse(c.text));
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }

  // The map key, not the id, is what the record keeps.
  auto map = bindings_from_json(json::parse(R"({"transcribe":["other","T","D","a","b"]})"));
  ASSERT_TRUE(map.ok());
  // The entry is kept under its map key "transcribe" while its id stays "other"; the reader does
  // not reconcile the two.
  ASSERT_TRUE(map->contains("transcribe"));
  EXPECT_EQ(map->at("transcribe").id, "other");
  // One bad binding fails the whole map.
  EXPECT_EQ(bindings_from_json(json::parse(R"({"a":["a","b","c","d","e"],"b":[]})")).error(),
            "invalid length 0, expected struct ShortcutBinding with 5 elements");

  // The five members are written in field order, and quotes inside strings are escaped.
  EXPECT_EQ(serialize_binding(ShortcutBinding{"cancel", "Cancel", "Cancels \"it\"", "escape", "escape"}),
            R"({"id":"cancel","name":"Cancel","description":"Cancels \"it\"","default_binding":"escape",)"
            R"("current_binding":"escape"})");
}

// The debug text shows the record as nested structs. Strings are quoted with escapes, optional
// fields appear as Some(...) or None, enumerations by debug name, and 0.8f as 0.8. rfind at
// position 0 pins the exact start; the remainder is checked by fragments and the ending.
TEST(SettingsJson, DebugText) {
  AppSettings s = default_settings(pt_br_env());
  s.selected_microphone = "USB \"Mic\"";
  s.audio_feedback_volume = 0.8f;
  std::string text = settings_debug_text(s);
  EXPECT_EQ(text.rfind(R"(AppSettings { bindings: {"cancel": ShortcutBinding { id: "cancel", name: "Cancel", )"
                       R"(description: "Cancels the current recording.", default_binding: "escape", )"
                       R"(current_binding: "escape" }, "transcribe": ShortcutBinding { id: "transcribe", )",
                       0),
            0u)
      << text;
  for (const char* part : {", push_to_talk: true, audio_feedback: false, audio_feedback_volume: 0.8, sound_theme: Marimba,",
                           R"(selected_microphone: Some("USB \"Mic\""), clamshell_microphone: None,)",
                           R"(custom_words: ["anamnese", "diagnóstico",)", "word_correction_threshold: 0.18,",
                           "history_limit: 5,", "recording_retention_period: PreserveLimit,",
                           "keyboard_implementation: TobrinKeys,", "custom_filler_words: None,",
                           "ort_accelerator: Auto,"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // paste_audio_to_active_window is the last member, followed by " }".
  EXPECT_TRUE(text.ends_with("paste_audio_to_active_window: false }")) << text;
}

}  // namespace
}  // namespace murmel::settings
