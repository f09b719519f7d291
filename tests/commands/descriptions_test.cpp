// Descriptions come from the same registrations as dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "command_fixture.h"

namespace murmel::commands::test {
namespace {

// The command table, in registration order.
const std::vector<std::string> kTable = {
    "change_binding", "reset_binding", "change_ptt_setting", "change_audio_feedback_setting",
    "change_audio_feedback_volume_setting", "change_sound_theme_setting", "change_start_hidden_setting",
    "change_autostart_setting", "change_translate_to_english_setting", "change_selected_language_setting",
    "change_overlay_position_setting", "change_debug_mode_setting", "change_word_correction_threshold_setting",
    "change_extra_recording_buffer_setting", "change_paste_method_setting", "get_available_typing_tools",
    "change_typing_tool_setting", "change_external_script_path_setting", "change_clipboard_handling_setting",
    "change_auto_submit_setting", "change_auto_submit_key_setting", "change_experimental_enabled_setting",
    "update_custom_words", "suspend_binding", "resume_binding", "change_mute_while_recording_setting",
    "change_append_trailing_space_setting", "change_copy_audio_to_clipboard_setting",
    "change_paste_text_to_active_window_setting", "change_paste_audio_to_active_window_setting",
    "change_app_language_setting", "change_update_checks_setting", "change_keyboard_implementation_setting",
    "get_keyboard_implementation", "change_show_tray_icon_setting", "change_ort_accelerator_setting",
    "get_available_accelerators", "start_tobrin_keys_recording", "stop_tobrin_keys_recording",
    "trigger_update_check", "show_main_window_command", "cancel_operation", "get_app_dir_path", "get_app_settings",
    "get_default_settings", "get_log_dir_path", "set_log_level", "open_recordings_folder", "open_log_dir",
    "open_app_data_dir", "initialize_input_simulator", "initialize_shortcuts", "get_available_models",
    "get_model_info", "download_model", "delete_model", "cancel_download", "set_active_model", "get_current_model",
    "get_transcription_model_status", "is_model_loading", "has_any_models_available", "has_any_models_or_downloads",
    "update_microphone_mode", "get_microphone_mode", "get_windows_microphone_permission_status",
    "open_microphone_privacy_settings", "get_available_microphones", "set_selected_microphone",
    "get_selected_microphone", "get_available_output_devices", "set_selected_output_device",
    "get_selected_output_device", "play_test_sound", "check_custom_sounds", "set_clamshell_microphone",
    "get_clamshell_microphone", "is_recording", "set_model_unload_timeout", "get_model_load_status",
    "unload_model_manually", "get_history_entries", "toggle_history_entry_saved", "get_audio_file_path",
    "delete_history_entry", "update_history_limit", "update_recording_retention_period",
    "copy_audio_file_to_clipboard", "is_audio_conversion_available", "is_laptop"};

// Descriptions must follow the registration order exactly, and registered names must appear in
// kTable as an ordered subsequence. Each search starts just past the previous match, so if
// reset_binding were registered before change_binding, the search for change_binding would start
// after reset_binding and reach the end. Every command except cancel_operation is also called with
// empty arguments and must be handled and settled.
TEST(DescriptionsTest, HandledNamesEqualDescribedNamesInTableOrder) {
  ASSERT_EQ(kTable.size(), 90u);
  CommandFixture f;
  const auto& descriptions = f.registry->descriptions();
  auto commands = app_commands();
  ASSERT_EQ(descriptions.size(), commands.size());
  std::size_t next = 0;  // where the table is searched for the next registered name
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(descriptions[i].name, commands[i].name);
    // Starting the search at next is what forces table order; a name that appears only earlier in
    // the table is not found.
    auto at = std::find(kTable.begin() + static_cast<std::ptrdiff_t>(next), kTable.end(), commands[i].name);
    ASSERT_NE(at, kTable.end()) << commands[i].name << " is not in the table after " << kTable[next - 1];
    next = static_cast<std::size_t>(at - kTable.begin()) + 1;
    // Every described name is handled: a call never comes back "not found".
    // (Cancelling ends the process without the recording and transcription
    // managers, which this fixture lacks.)
    if (commands[i].name == "cancel_operation") continue;
    // With empty arguments, commands that need arguments must still settle, typically with an
    // error, rather than stay pending.
    auto answer = f.call(descriptions[i].name, Args::object(), kMainWindow);
    EXPECT_TRUE(answer.handled) << descriptions[i].name;
    EXPECT_TRUE(answer.settled) << descriptions[i].name;
  }
  // Once both halves of the table are registered, it is the whole table.
  if (commands.size() == kTable.size()) {
    EXPECT_EQ(next, kTable.size());
  }
}

// Descriptions are collected into a fresh TypeRegistry, so the named types checked below come only
// from these commands.
TEST(DescriptionsTest, ArgumentsResultsAndNamedTypes) {
  TypeRegistry types;
  auto descriptions = collect_app_commands(types);
  // Throws on an undescribed name, so the test fails with that name instead of reading a missing
  // entry.
  auto find = [&](std::string_view name) -> const CommandDescription& {
    for (const auto& d : descriptions)
      if (d.name == name) return d;
    throw std::runtime_error("not described: " + std::string(name));
  };

  const auto& script = find("change_external_script_path_setting");
  ASSERT_EQ(script.arguments.size(), 1u);  // the application handle and the store are dropped
  EXPECT_EQ(script.arguments[0].first, "path");
  EXPECT_EQ(script.arguments[0].second, TypeDescription::nullable(TypeDescription::primitive("string")));
  // Fallible results carry both a success type and an error type; here the success is nothing and
  // the error a string.
  EXPECT_EQ(script.result.form, ResultForm::Fallible);
  EXPECT_EQ(script.result.success, TypeDescription::nothing());
  EXPECT_EQ(script.result.error, TypeDescription::primitive("string"));

  const auto& tools = find("get_available_typing_tools");
  EXPECT_TRUE(tools.arguments.empty());
  EXPECT_EQ(tools.result.form, ResultForm::Value);
  EXPECT_EQ(tools.result.success, TypeDescription::list(TypeDescription::primitive("string")));

  EXPECT_EQ(find("change_ort_accelerator_setting").arguments[0].second,
            TypeDescription::reference("OrtAcceleratorSetting"));
  EXPECT_EQ(find("get_app_settings").result.success, TypeDescription::reference("AppSettings"));
  EXPECT_EQ(find("get_default_settings").result.success, TypeDescription::reference("AppSettings"));

  // AppSettings once, with its 42 fields and three required ones; names in order.
  auto named = types.types();
  // Strictly increasing names show the registry is sorted with no duplicates, so AppSettings
  // appears once even though two commands return it.
  for (std::size_t i = 1; i < named.size(); ++i) EXPECT_LT(named[i - 1]->name, named[i]->name);
  const NamedTypeDescription* app_settings = nullptr;
  for (const auto* t : named)
    if (t->name == "AppSettings") app_settings = t;
  ASSERT_NE(app_settings, nullptr);
  ASSERT_EQ(app_settings->fields.size(), 42u);
  std::vector<std::string> required;
  // Required fields are those not marked optional, collected in declared field order.
  for (const auto& field : app_settings->fields)
    if (!field.optional) required.push_back(field.name);
  EXPECT_EQ(required, (std::vector<std::string>{"bindings", "push_to_talk", "audio_feedback", "external_script_path"}));
  EXPECT_EQ(app_settings->fields[21].type, TypeDescription::primitive("usize"));  // history_limit
}

TEST(DescriptionsTest, ShortcutAndApplicationCommandsAsTheTableSays) {
  TypeRegistry types;
  auto descriptions = collect_app_commands(types);
  auto find = [&](std::string_view name) -> const CommandDescription& {
    for (const auto& d : descriptions)
      if (d.name == name) return d;
    throw std::runtime_error("not described: " + std::string(name));
  };
  const auto text = TypeDescription::primitive("string");
  const auto flag = TypeDescription::primitive("bool");
  const auto none = TypeDescription::nothing();
  using Args = std::vector<std::pair<std::string, TypeDescription>>;
  struct Case {
    const char* name;
    Args arguments;
    ResultForm form;
    TypeDescription success;
  };
  const Case cases[] = {
      {"change_binding", {{"id", text}, {"binding", text}}, ResultForm::Fallible,
       TypeDescription::reference("BindingResponse")},
      {"reset_binding", {{"id", text}}, ResultForm::Fallible, TypeDescription::reference("BindingResponse")},
      {"suspend_binding", {{"id", text}}, ResultForm::Fallible, none},
      {"change_keyboard_implementation_setting", {{"implementation", text}}, ResultForm::Fallible,
       TypeDescription::reference("ImplementationChangeResult")},
      {"get_keyboard_implementation", {}, ResultForm::Value, text},
      {"get_available_accelerators", {}, ResultForm::Value, TypeDescription::reference("AvailableAccelerators")},
      {"start_tobrin_keys_recording", {{"binding_id", text}}, ResultForm::Fallible, none},
      {"trigger_update_check", {}, ResultForm::Fallible, none},
      {"cancel_operation", {}, ResultForm::Nothing, {}},
      {"get_log_dir_path", {}, ResultForm::Fallible, text},
      {"set_log_level", {{"level", TypeDescription::reference("LogLevel")}}, ResultForm::Fallible, none},
      {"open_recordings_folder", {}, ResultForm::Fallible, none},
      {"initialize_shortcuts", {}, ResultForm::Fallible, none},
      {"set_model_unload_timeout", {{"timeout", TypeDescription::reference("ModelUnloadTimeout")}},
       ResultForm::Nothing, {}},
      {"get_model_load_status", {}, ResultForm::Fallible, TypeDescription::reference("ModelLoadStatus")},
      {"unload_model_manually", {}, ResultForm::Fallible, none},
      {"is_audio_conversion_available", {}, ResultForm::Value, flag},
      {"is_laptop", {}, ResultForm::Fallible, flag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& d = find(c.name);
    EXPECT_EQ(d.arguments, c.arguments);  // the store, managers and handle are dropped
    EXPECT_EQ(d.result.form, c.form);
    // Cases with the Nothing form leave success default-built, so success is compared only for the
    // other forms.
    if (c.form != ResultForm::Nothing) {
      EXPECT_EQ(d.result.success, c.success);
    }
    // None of the listed commands is described as asynchronous.
    EXPECT_FALSE(d.asynchronous);
  }
  // Documentation is kept verbatim, including each line's leading space and the newlines between
  // lines. A command with no documentation gives an empty string.
  EXPECT_EQ(find("initialize_shortcuts").documentation,
            " Initialize keyboard shortcuts.\n On macOS, this should be called after accessibility permissions are "
            "granted.\n This is idempotent - calling it multiple times is safe.");
  EXPECT_EQ(find("get_keyboard_implementation").documentation, " Get the current keyboard implementation");
  EXPECT_EQ(find("change_binding").documentation, "");

  auto named = [&](std::string_view name) -> const NamedTypeDescription& {
    for (const auto* t : types.types())
      if (t->name == name) return *t;
    throw std::runtime_error("not registered: " + std::string(name));
  };
  // Besides flattening a named type to name-type pairs, this asserts that every one of its fields
  // is required.
  auto fields = [](const NamedTypeDescription& t) {
    std::vector<std::pair<std::string, TypeDescription>> out;
    for (const auto& field : t.fields) {
      EXPECT_FALSE(field.optional) << t.name << "." << field.name;
      out.emplace_back(field.name, field.type);
    }
    return out;
  };
  EXPECT_EQ(fields(named("BindingResponse")),
            (Args{{"success", flag},
                  {"binding", TypeDescription::nullable(TypeDescription::reference("ShortcutBinding"))},
                  {"error", TypeDescription::nullable(text)}}));
  const auto& change = named("ImplementationChangeResult");
  EXPECT_EQ(fields(change), (Args{{"success", flag}, {"reset_bindings", TypeDescription::list(text)}}));
  EXPECT_EQ(change.documentation, " Result of changing keyboard implementation");
  // Fields carry their own documentation, separate from the type's.
  EXPECT_EQ(change.fields[1].documentation, " List of binding IDs that were reset to defaults due to incompatibility");
  EXPECT_EQ(fields(named("AvailableAccelerators")), (Args{{"ort", TypeDescription::list(text)}}));
  EXPECT_EQ(fields(named("ModelLoadStatus")),
            (Args{{"is_loaded", flag}, {"current_model", TypeDescription::nullable(text)}}));
  // Enum variants are compared in declared order, not sorted.
  EXPECT_EQ(named("LogLevel").variants, (std::vector<std::string>{"trace", "debug", "info", "warn", "error"}));
}

// Runs the built describe tool as a child process and reads its whole output as JSON. It then
// checks that the command count, the first name and the $defs count match an in-process
// collection.
TEST(DescriptionsTest, DescribeToolPrintsTheSchema) {
  std::string tool = std::string(MURMEL_BINARY_DIR) + "/src/commands/murmel-describe --json";
  // pclose is the deleter, so the pipe is closed on every exit path, including an ASSERT return.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(tool.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  auto schema = nlohmann::json::parse(out);
  TypeRegistry types;
  auto descriptions = collect_app_commands(types);
  ASSERT_EQ(schema.at("commands").size(), descriptions.size());
  EXPECT_EQ(schema["commands"][0]["name"], descriptions[0].name);
  // $defs holds one entry per named type in the registry.
  EXPECT_EQ(schema.at("$defs").size(), types.size());
  EXPECT_EQ(schema["$defs"]["OrtAcceleratorSetting"]["enum"],
            nlohmann::json::array({"auto", "cpu", "cuda", "directml", "rocm"}));
}

}  // namespace
}  // namespace murmel::commands::test
