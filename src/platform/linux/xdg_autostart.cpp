#include "platform/linux/xdg_autostart.h"

#include <glib.h>

#include <system_error>

namespace murmel::platform::linux_impl {
namespace {

std::string take_error(GError* error) {
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string app_id, std::string display_name, std::filesystem::path executable,
                           std::filesystem::path config_home)
    : app_id_(std::move(app_id)),
      display_name_(std::move(display_name)),
      executable_(std::move(executable)),
      config_home_(config_home.empty() ? std::filesystem::path(g_get_user_config_dir()) : std::move(config_home)) {}

std::filesystem::path XdgAutostart::entry_path() const {
  return config_home_ / "autostart" / (app_id_ + ".desktop");
}

std::string XdgAutostart::exec_line(const std::filesystem::path& executable) {
  std::string quoted = "\"";
  for (char c : executable.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A literal percent sign is written doubled, or it reads as a field code.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

util::Status XdgAutostart::enable() {
  if (!executable_.is_absolute()) return util::fail("the executable path is not absolute: " + executable_.string());
  std::error_code ec;
  std::filesystem::create_directories(entry_path().parent_path(), ec);
  if (ec) return util::fail("Failed to create the autostart folder: " + ec.message());
  GKeyFile* file = g_key_file_new();
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME, display_name_.c_str());
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec_line(executable_).c_str());
  g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(file, group, "X-GNOME-Autostart-enabled", TRUE);
  GError* error = nullptr;
  // Written to a temporary file and renamed over the entry.
  const bool saved = g_key_file_save_to_file(file, entry_path().c_str(), &error);
  g_key_file_free(file);
  if (!saved) return util::fail("Failed to write the autostart entry: " + take_error(error));
  return util::ok();
}

util::Status XdgAutostart::disable() {
  std::error_code ec;
  std::filesystem::remove(entry_path(), ec);
  if (ec) return util::fail("Failed to remove the autostart entry: " + ec.message());
  return util::ok();
}

bool XdgAutostart::is_enabled() const {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  bool enabled = g_key_file_load_from_file(file, entry_path().c_str(), G_KEY_FILE_NONE, &error);
  if (enabled) {
    // A desktop that was told to skip the entry marks it hidden.
    enabled = !g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
  } else {
    g_error_free(error);
  }
  g_key_file_free(file);
  return enabled;
}

}  // namespace murmel::platform::linux_impl
