/*
 * Builds the expected texts and the fake environment that the settings tests compare against,
 * written out by hand. env_of turns a map of variables into an EnvLookup. The two text builders
 * spell out the default record with app_language "pt-BR": once as stored, with keys in ascending
 * order, and once as the get_default_settings reply, in declared order. Both splice in the same
 * kDefaultWordsJson array, so a change to the default custom words needs only one edit. pt_br_env
 * gives an environment whose only variable is a pt_BR LANG, to pair with those pt-BR texts.
 */
#pragma once
// Shared expectations of the settings tests, written out from the field
// tables rather than produced by the code under test.
#include <map>
#include <optional>
#include <string>

#include "settings/app_settings.h"

namespace murmel::settings::testing {

// An environment holding only the given variables.
inline EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The map is moved into the lambda, so each returned lookup owns its variables and does not
  // depend on the caller's argument living on. Lookups match the exact name as given.
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    // The conversion is needed because the map uses the default std::less<std::string>, which has
    // no heterogeneous lookup for a string_view key.
    auto it = vars.find(std::string(name));
    // A name absent from the map reads as unset (nullopt), which is different from a variable set
    // to an empty value.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Kept as one JSON array text so that both expected records embed identical custom_words. The
// non-ASCII words sit in the literal as raw UTF-8, so the serializer under test must write them
// unescaped for the comparison to match.
inline const char* kDefaultWordsJson =
    R"(["anamnese","diagnóstico","prognóstico","hemograma","tomografia","ressonância","laparoscopia",)"
    R"("artroscopia","endoscopia","colonoscopia","eletrocardiograma","ecocardiograma","ultrassonografia",)"
    R"("mamografia","densitometria","histeroscopia","rinoplastia","abdominoplastia","blefaroplastia",)"
    R"("mastopexia","lipoaspiração","otoplastia","ritidoplastia","hemostasia","antibiótico",)"
    R"("anti-inflamatório","analgésico","anestesia","pré-operatório","pós-operatório","intercorrência",)"
    R"("comorbidade","prontuário","prescrição"])";

// The default record as stored (members in ascending key order), with
// app_language "pt-BR".
inline std::string default_stored_text() {
  // Member order is ascending byte order at every level. For example, "always_on_microphone" comes
  // before "app_language" because 'l' < 'p', and inside each binding current_binding precedes
  // default_binding, description, id and name. Unset optional fields appear as null rather than
  // being left out, and the volume is written as 1.0, not 1.
  return std::string(
             R"({"always_on_microphone":false,"app_language":"pt-BR","append_trailing_space":false,)"
             R"("audio_feedback":false,"audio_feedback_volume":1.0,"auto_submit":false,"auto_submit_key":"enter",)"
             R"("autostart_enabled":true,"bindings":{"cancel":{"current_binding":"escape","default_binding":"escape",)"
             R"("description":"Cancels the current recording.","id":"cancel","name":"Cancel"},)"
             R"("transcribe":{"current_binding":"ctrl+space","default_binding":"ctrl+space",)"
             R"("description":"Converts your speech into text.","id":"transcribe","name":"Transcribe"}},)"
             R"("clamshell_microphone":null,"clipboard_handling":"dont_modify","copy_audio_to_clipboard":true,)"
             R"("custom_filler_words":null,"custom_words":)") +
         kDefaultWordsJson +
         R"(,"debug_mode":false,"experimental_enabled":false,"external_script_path":null,)"
         R"("extra_recording_buffer_ms":0,"history_limit":5,"keyboard_implementation":"tobrin_keys",)"
         R"("log_level":"debug","model_unload_timeout":"min5","mute_while_recording":false,"ort_accelerator":"auto",)"
         R"("overlay_position":"bottom","paste_audio_to_active_window":false,"paste_delay_ms":60,)"
         R"("paste_method":"ctrl_v","paste_text_to_active_window":true,"push_to_talk":true,)"
         R"("recording_retention_period":"preserve_limit","selected_language":"auto","selected_microphone":null,)"
         R"("selected_model":"parakeet-tdt-0.6b-v3","selected_output_device":null,"show_tray_icon":true,)"
         R"("sound_theme":"marimba","start_hidden":true,"translate_to_english":false,"typing_tool":"auto",)"
         R"("update_checks_enabled":true,"word_correction_threshold":0.18})";
}

// The reply of get_default_settings (declared order), app_language "pt-BR".
inline std::string default_reply_text() {
  // Same fields as the stored text, but in declared order, with each binding's members given as
  // id, name, description, default_binding, current_binding. Checking both texts pins down the
  // order that each path writes.
  return std::string(
             R"({"bindings":{"cancel":{"id":"cancel","name":"Cancel","description":"Cancels the current recording.",)"
             R"("default_binding":"escape","current_binding":"escape"},"transcribe":{"id":"transcribe",)"
             R"("name":"Transcribe","description":"Converts your speech into text.","default_binding":"ctrl+space",)"
             R"("current_binding":"ctrl+space"}},"push_to_talk":true,"audio_feedback":false,)"
             R"("audio_feedback_volume":1.0,"sound_theme":"marimba","start_hidden":true,"autostart_enabled":true,)"
             R"("update_checks_enabled":true,"selected_model":"parakeet-tdt-0.6b-v3","always_on_microphone":false,)"
             R"("selected_microphone":null,"clamshell_microphone":null,"selected_output_device":null,)"
             R"("translate_to_english":false,"selected_language":"auto","overlay_position":"bottom",)"
             R"("debug_mode":false,"log_level":"debug","custom_words":)") +
         kDefaultWordsJson +
         R"(,"model_unload_timeout":"min5","word_correction_threshold":0.18,"history_limit":5,)"
         R"("recording_retention_period":"preserve_limit","paste_method":"ctrl_v","clipboard_handling":"dont_modify",)"
         R"("auto_submit":false,"auto_submit_key":"enter","mute_while_recording":false,)"
         R"("append_trailing_space":false,"app_language":"pt-BR","experimental_enabled":false,)"
         R"("keyboard_implementation":"tobrin_keys","show_tray_icon":true,"paste_delay_ms":60,"typing_tool":"auto",)"
         R"("external_script_path":null,"custom_filler_words":null,"ort_accelerator":"auto",)"
         R"("extra_recording_buffer_ms":0,"copy_audio_to_clipboard":true,"paste_text_to_active_window":true,)"
         R"("paste_audio_to_active_window":false})";
}

// LANG is the only variable set, so every other name looks up as unset.
inline EnvLookup pt_br_env() { return env_of({{"LANG", "pt_BR.UTF-8"}}); }

}  // namespace murmel::settings::testing
