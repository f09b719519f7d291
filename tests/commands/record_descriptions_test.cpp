// Descriptions of the model, audio and history commands and their records.
#include <gtest/gtest.h>

#include <set>

#include "commands/command_registry.h"

namespace murmel::commands::test {
namespace {

using TD = TypeDescription;

// Scans the collected commands in order and returns the first whose name matches; throwing instead
// of returning a sentinel makes a missing command fail the test with its name in the message.
const CommandDescription& find(const std::vector<CommandDescription>& all, std::string_view name) {
  for (const auto& d : all)
    if (d.name == name) return d;
  throw std::runtime_error("not described: " + std::string(name));
}

// Same lookup over the registry's named types, which types() yields as pointers; the first match
// is returned by reference, and an unknown name throws.
const NamedTypeDescription& named(const TypeRegistry& types, std::string_view name) {
  for (const auto* t : types.types())
    if (t->name == name) return *t;
  throw std::runtime_error("no named type " + std::string(name));
}

// For each listed command, checks the ordered argument list, the result form, the success and
// error types, the asynchronous flag and that no documentation is attached.
TEST(RecordDescriptionsTest, ArgumentsResultsAndTheAsynchronousFlag) {
  TypeRegistry types;
  // Besides returning the command descriptions, the call fills `types` with the named records they
  // refer to; the other tests discard the return value for that reason.
  auto all = collect_app_commands(types);
  // The string primitive serves both as an argument type and as the error type expected of every
  // Fallible result.
  const auto text = TD::primitive("string");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, TD>> arguments;
    ResultForm form;
    TD success;
    bool asynchronous;
  };
  // Each entry gives the name, the (name, type) arguments in declared order, the form, the success
  // type and the asynchronous flag; play_test_sound has form Nothing, so its success is left
  // default-built and never compared.
  const std::vector<Case> cases = {
      {"get_available_models", {}, ResultForm::Fallible, TD::list(TD::reference("ModelInfo")), true},
      {"get_model_info", {{"model_id", text}}, ResultForm::Fallible, TD::nullable(TD::reference("ModelInfo")), true},
      {"delete_model", {{"model_id", text}}, ResultForm::Fallible, TD::nothing(), true},
      {"get_current_model", {}, ResultForm::Fallible, text, true},
      {"get_transcription_model_status", {}, ResultForm::Fallible, TD::nullable(text), true},
      {"has_any_models_or_downloads", {}, ResultForm::Fallible, TD::primitive("bool"), true},
      {"update_microphone_mode", {{"always_on", TD::primitive("bool")}}, ResultForm::Fallible, TD::nothing(), false},
      {"get_windows_microphone_permission_status", {}, ResultForm::Value,
       TD::reference("WindowsMicrophonePermissionStatus"), false},
      {"get_available_output_devices", {}, ResultForm::Fallible, TD::list(TD::reference("AudioDevice")), false},
      {"set_selected_microphone", {{"device_name", text}}, ResultForm::Fallible, TD::nothing(), false},
      {"play_test_sound", {{"sound_type", text}}, ResultForm::Nothing, TD{}, true},
      {"check_custom_sounds", {}, ResultForm::Value, TD::reference("CustomSounds"), false},
      {"is_recording", {}, ResultForm::Value, TD::primitive("bool"), false},
      {"get_history_entries", {}, ResultForm::Fallible, TD::list(TD::reference("HistoryEntry")), true},
      {"toggle_history_entry_saved", {{"id", TD::primitive("i64")}}, ResultForm::Fallible, TD::nothing(), true},
      {"get_audio_file_path", {{"file_name", text}}, ResultForm::Fallible, text, true},
      {"update_history_limit", {{"limit", TD::primitive("usize")}}, ResultForm::Fallible, TD::nothing(), true},
      {"update_recording_retention_period", {{"period", text}}, ResultForm::Fallible, TD::nothing(), true},
  };
  for (const auto& c : cases) {
    // Labels any failure inside this iteration with the command name, since the loop would
    // otherwise not say which case broke.
    SCOPED_TRACE(c.name);
    const auto& d = find(all, c.name);
    EXPECT_EQ(d.arguments, c.arguments);
    EXPECT_EQ(d.result.form, c.form);
    // A Nothing result has no success type worth comparing, which is why its table entry can hold
    // an empty TD.
    if (c.form != ResultForm::Nothing) {
      EXPECT_EQ(d.result.success, c.success);
    }
    // Only Fallible results carry an error type, and every one here must be the plain string.
    if (c.form == ResultForm::Fallible) {
      EXPECT_EQ(d.result.error, text);
    }
    EXPECT_EQ(d.asynchronous, c.asynchronous);
    EXPECT_TRUE(d.documentation.empty());
  }
}

// For each record, the members must match in declared order, none may be optional, the
// documentation must be empty and a location must be set.
TEST(RecordDescriptionsTest, RecordsWithTheirFieldsAndVariantsAllRequired) {
  TypeRegistry types;
  (void)collect_app_commands(types);
  struct Case {
    const char* name;
    std::vector<std::string> members;  // fields, or variant texts
  };
  const std::vector<Case> cases = {
      {"ModelInfo",
       {"id", "name", "description", "filename", "url", "size_mb", "is_downloaded", "is_downloading", "partial_size",
        "is_directory", "engine_type", "accuracy_score", "speed_score", "supports_translation", "is_recommended",
        "supported_languages", "supports_language_selection", "is_custom"}},
      {"EngineType", {"Parakeet"}},
      {"WindowsMicrophonePermissionStatus",
       {"supported", "overall_access", "device_access", "app_access", "desktop_app_access"}},
      {"PermissionAccess", {"allowed", "denied", "unknown"}},
      {"AudioDevice", {"index", "name", "is_default"}},
      {"CustomSounds", {"start", "stop"}},
      {"HistoryEntry",
       {"id", "file_name", "timestamp", "saved", "title", "transcription_text", "post_processed_text",
        "post_process_prompt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& t = named(types, c.name);
    // A named type always records where it was declared but carries no documentation text here.
    EXPECT_TRUE(t.documentation.empty());
    EXPECT_FALSE(t.location.empty());
    std::vector<std::string> members;
    // Enumerations compare through their variant texts and structs through their field names, so
    // one member list per case serves both kinds.
    if (t.kind == NamedTypeDescription::Kind::Enumeration) {
      members = t.variants;
    } else {
      for (const auto& field : t.fields) {
        members.push_back(field.name);
        // Streams the field name so a failure says which field was optional.
        EXPECT_FALSE(field.optional) << field.name;
      }
    }
    // Vector equality is element by element, so a reordered field or variant fails just like a
    // missing one.
    EXPECT_EQ(members, c.members);
  }
  // The indexes below rely on the order just checked: in ModelInfo, 4 is url, 10 engine_type and
  // 11 accuracy_score.
  const auto& info = named(types, "ModelInfo");
  EXPECT_EQ(info.fields[4].type, TD::nullable(TD::primitive("string")));   // url
  EXPECT_EQ(info.fields[10].type, TD::reference("EngineType"));            // engine_type
  EXPECT_EQ(info.fields[11].type, TD::primitive("f32"));                   // accuracy_score
  EXPECT_EQ(named(types, "AudioDevice").fields[0].type, TD::primitive("string"));  // the index travels as text
  // Field 2 of HistoryEntry is timestamp, carried as a signed 64-bit integer.
  EXPECT_EQ(named(types, "HistoryEntry").fields[2].type, TD::primitive("i64"));
  // Field 1 is overall_access, which refers to the PermissionAccess enumeration rather than
  // holding text.
  EXPECT_EQ(named(types, "WindowsMicrophonePermissionStatus").fields[1].type, TD::reference("PermissionAccess"));
  // Distinct identities, also for the two types declared in one file.
  EXPECT_NE(named(types, "ModelInfo").identity_hash, named(types, "EngineType").identity_hash);
}

// After collection the registry holds exactly 24 named types, sorted by name, including records
// reached only through settings commands such as AppSettings.
TEST(RecordDescriptionsTest, TheTableRegistersTwentyFourTypesInNameOrder) {
  TypeRegistry types;
  (void)collect_app_commands(types);
  std::vector<std::string> names;
  // The expected order is plain name order, e.g. "OrtAcceleratorSetting" before "OverlayPosition"
  // because 'r' sorts before 'v'.
  for (const auto* t : types.types()) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "AppSettings", "AudioDevice", "AutoSubmitKey", "AvailableAccelerators", "BindingResponse",
                       "ClipboardHandling", "CustomSounds", "EngineType", "HistoryEntry", "ImplementationChangeResult",
                       "KeyboardImplementation", "LogLevel", "ModelInfo", "ModelLoadStatus", "ModelUnloadTimeout",
                       "OrtAcceleratorSetting", "OverlayPosition", "PasteMethod", "PermissionAccess",
                       "RecordingRetentionPeriod", "ShortcutBinding", "SoundTheme", "TypingTool",
                       "WindowsMicrophonePermissionStatus"}));
  // Variant texts as the settings file stores them and the pages send them.
  EXPECT_EQ(named(types, "ModelUnloadTimeout").variants,
            (std::vector<std::string>{"never", "immediately", "min2", "min5", "min10", "min15", "hour1", "sec5"}));
  // Unlike the type list, variants keep their declared order, not an alphabetical one; "sec5"
  // comes last in the list above.
  EXPECT_EQ(named(types, "RecordingRetentionPeriod").variants,
            (std::vector<std::string>{"never", "preserve_limit", "days3", "weeks2", "months3"}));
  // A set collapses equal hashes, so a size of 24 proves all 24 identities are distinct.
  std::set<std::uint64_t> identities;
  for (const auto* t : types.types()) identities.insert(t->identity_hash);
  EXPECT_EQ(identities.size(), 24u);
}

}  // namespace
}  // namespace murmel::commands::test
