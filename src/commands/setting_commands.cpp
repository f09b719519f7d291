/*
 * Implements the settings commands. Each one writes a single field through update_settings and
 * returns success, and some then run a follow-up against a service looked up on the app handle.
 * Enum settings that arrive as text are first parsed by enum_text_or_default, which falls back to
 * a fixed default with a warning instead of failing. Follow-ups include the settings-changed
 * event, the autostart registration, the overlay placement, the tray, and the transcription
 * manager for the accelerator. A missing service only skips its follow-up, after a debug log line.
 */
#include "commands/setting_commands.h"

#include "commands/invocation.h"
#include "commands/shell_services.h"
#include "platform/events.h"
#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"
#include "util/log.h"

namespace murmel::commands {
namespace {

using settings::AppSettings;

// Wraps set in the AppSettings callback that update_settings expects and always returns ok.
template <class F>
util::Status change(platform::Store& store, F&& set) {
  settings::update_settings(store, [&](AppSettings& s) { set(s); });
  return util::ok();
}

// Looks the service up in the app state. A null result is logged at debug level and returned, and
// each caller then skips its follow-up.
template <class Service>
std::shared_ptr<Service> service(const AppHandle& app, std::string_view what) {
  auto handle = app.state.try_get<Service>();
  if (!handle) log::debug(kCommandsLogTarget, "No {} registered; follow-up skipped", what);
  return handle;
}

}  // namespace

// Parses stored text into the enum. On unknown text it logs a warning and returns the fallback, so
// a bad value is stored as the default rather than rejected. For example, sound theme "xyz" logs
// "Invalid sound theme 'xyz', defaulting to" followed by Marimba's stored text, and Marimba is
// stored.
template <class E>
E enum_text_or_default(std::string_view text, E fallback, std::string_view what) {
  if (auto value = settings::find_stored_text<E>(text)) return *value;
  log::warn(kShortcutLogTarget, "Invalid {} '{}', defaulting to {}", what, text, settings::stored_text(fallback));
  return fallback;
}

// Looks up the event hub on each call. With none registered, the change is still stored but no
// event is sent.
void emit_settings_changed(const AppHandle& app, std::string_view setting, bool value) {
  auto events = service<platform::Events>(app, "event hub");
  if (!events) return;
  platform::EventPayload payload;
  payload["setting"] = std::string(setting);
  payload["value"] = value;
  (void)events->emit(kSettingsChangedEvent, payload);
}

// Stores the flag only. Like most boolean settings here, no follow-up runs.
util::Status change_ptt_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.push_to_talk = enabled; });
}

util::Status change_audio_feedback_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.audio_feedback = enabled; });
}

// Stored as given; no range check is made on the volume.
util::Status change_audio_feedback_volume_setting(const AppHandle&, platform::Store& store, float volume) {
  return change(store, [&](AppSettings& s) { s.audio_feedback_volume = volume; });
}

util::Status change_sound_theme_setting(const AppHandle&, platform::Store& store, std::string theme) {
  // Parsed before the write so the lambda stores the enum value, with Marimba for unknown text.
  auto value = enum_text_or_default(theme, settings::SoundTheme::Marimba, "sound theme");
  return change(store, [&](AppSettings& s) { s.sound_theme = value; });
}

util::Status change_start_hidden_setting(const AppHandle& app, platform::Store& store, bool enabled) {
  change(store, [&](AppSettings& s) { s.start_hidden = enabled; });
  // A listener that reads the store on this event finds start_hidden already changed.
  emit_settings_changed(app, "start_hidden", enabled);
  return util::ok();
}

util::Status change_autostart_setting(const AppHandle& app, platform::Store& store, bool enabled) {
  change(store, [&](AppSettings& s) { s.autostart_enabled = enabled; });
  // The stored flag keeps the requested value whatever the registration answers.
  if (auto autostart = service<Autostart>(app, "autostart service")) (void)(enabled ? autostart->enable() : autostart->disable());
  emit_settings_changed(app, "autostart_enabled", enabled);
  return util::ok();
}

util::Status change_translate_to_english_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.translate_to_english = enabled; });
}

util::Status change_selected_language_setting(const AppHandle&, platform::Store& store, std::string language) {
  return change(store, [&](AppSettings& s) { s.selected_language = language; });
}

util::Status change_overlay_position_setting(const AppHandle& app, platform::Store& store, std::string position) {
  // Unknown text stores Bottom. The overlay is then asked to reposition, with no position passed
  // to it.
  auto value = enum_text_or_default(position, settings::OverlayPosition::Bottom, "overlay position");
  change(store, [&](AppSettings& s) { s.overlay_position = value; });
  if (auto overlay = service<OverlayPlacement>(app, "overlay placement")) overlay->update_overlay_position();
  return util::ok();
}

util::Status change_debug_mode_setting(const AppHandle& app, platform::Store& store, bool enabled) {
  change(store, [&](AppSettings& s) { s.debug_mode = enabled; });
  emit_settings_changed(app, "debug_mode", enabled);
  return util::ok();
}

// Stored as given, as is the extra buffer in milliseconds below.
util::Status change_word_correction_threshold_setting(const AppHandle&, platform::Store& store, double threshold) {
  return change(store, [&](AppSettings& s) { s.word_correction_threshold = threshold; });
}

util::Status change_extra_recording_buffer_setting(const AppHandle&, platform::Store& store, std::uint64_t ms) {
  return change(store, [&](AppSettings& s) { s.extra_recording_buffer_ms = ms; });
}

util::Status change_paste_method_setting(const AppHandle&, platform::Store& store, std::string method) {
  // Paste method, clipboard handling and auto submit key each fall back to their own default:
  // CtrlV, DontModify and Enter.
  auto value = enum_text_or_default(method, settings::PasteMethod::CtrlV, "paste method");
  return change(store, [&](AppSettings& s) { s.paste_method = value; });
}

// A fixed one-entry list, "auto", whatever the platform or installed tools.
std::vector<std::string> get_available_typing_tools(const AppHandle&) { return {"auto"}; }

util::Status change_typing_tool_setting(const AppHandle&, platform::Store& store, std::string tool) {
  // Unknown text falls back to Auto, the one tool that get_available_typing_tools offers.
  auto value = enum_text_or_default(tool, settings::TypingTool::Auto, "typing tool");
  return change(store, [&](AppSettings& s) { s.typing_tool = value; });
}

// An empty optional is stored as empty, so this also clears the path.
util::Status change_external_script_path_setting(const AppHandle&, platform::Store& store,
                                                 std::optional<std::string> path) {
  return change(store, [&](AppSettings& s) { s.external_script_path = path; });
}

util::Status change_clipboard_handling_setting(const AppHandle&, platform::Store& store, std::string handling) {
  auto value = enum_text_or_default(handling, settings::ClipboardHandling::DontModify, "clipboard handling");
  return change(store, [&](AppSettings& s) { s.clipboard_handling = value; });
}

util::Status change_auto_submit_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.auto_submit = enabled; });
}

util::Status change_auto_submit_key_setting(const AppHandle&, platform::Store& store, std::string key) {
  auto value = enum_text_or_default(key, settings::AutoSubmitKey::Enter, "auto submit key");
  return change(store, [&](AppSettings& s) { s.auto_submit_key = value; });
}

util::Status change_experimental_enabled_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.experimental_enabled = enabled; });
}

// The list replaces the stored one whole; nothing is merged or deduplicated.
util::Status update_custom_words(const AppHandle&, platform::Store& store, std::vector<std::string> words) {
  return change(store, [&](AppSettings& s) { s.custom_words = words; });
}

util::Status change_mute_while_recording_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.mute_while_recording = enabled; });
}

util::Status change_append_trailing_space_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.append_trailing_space = enabled; });
}

util::Status change_copy_audio_to_clipboard_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.copy_audio_to_clipboard = enabled; });
}

util::Status change_paste_text_to_active_window_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.paste_text_to_active_window = enabled; });
}

util::Status change_paste_audio_to_active_window_setting(const AppHandle&, platform::Store& store, bool enabled) {
  return change(store, [&](AppSettings& s) { s.paste_audio_to_active_window = enabled; });
}

util::Status change_app_language_setting(const AppHandle& app, platform::Store& store, std::string language) {
  change(store, [&](AppSettings& s) { s.app_language = language; });
  // The received text, not a re-read: the menu follows this very call.
  if (auto tray = service<TrayControl>(app, "tray")) tray->update_tray_menu(language);
  return util::ok();
}

util::Status change_update_checks_setting(const AppHandle& app, platform::Store& store, bool enabled) {
  change(store, [&](AppSettings& s) { s.update_checks_enabled = enabled; });
  emit_settings_changed(app, "update_checks_enabled", enabled);
  return util::ok();
}

util::Status change_show_tray_icon_setting(const AppHandle& app, platform::Store& store, bool enabled) {
  change(store, [&](AppSettings& s) { s.show_tray_icon = enabled; });
  // Shows or hides the tray with the same flag just stored.
  if (auto tray = service<TrayControl>(app, "tray")) tray->set_tray_visibility(enabled);
  return util::ok();
}

util::Status change_ort_accelerator_setting(const AppHandle& app, platform::Store& store,
                                            settings::OrtAcceleratorSetting accelerator) {
  change(store, [&](AppSettings& s) { s.ort_accelerator = accelerator; });
  // With no transcription manager registered, only the stored setting changes.
  auto manager = service<transcription::TranscriptionManager>(app, "transcription manager");
  if (!manager) return util::ok();
  // Called whether or not a model is loaded; only a loaded model is then dropped.
  manager->apply_accelerator_setting();
  bool loaded = false;
  {
    auto engine = manager->lock_engine();
    loaded = engine.has_engine();
  }
  // Unloaded outside the engine lock; the next use loads with the new accelerator.
  if (loaded) manager->unload_model();
  return util::ok();
}

util::Result<AppSettings> get_app_settings(const AppHandle&, platform::Store& store) {
  return settings::get_settings(store);
}

// Built without the store, so it gives the defaults even when the stored settings differ.
util::Result<AppSettings> get_default_settings(const AppHandle&) { return settings::default_settings(); }

}  // namespace murmel::commands
