/*
 * Hands URLs, files and the sound settings to the desktop through GIO. URLs first pass the shared
 * scheme check and files are turned into file URIs. Both then go to the default handler through
 * launch. For the microphone settings the desktop ids are tried in order. take_message copies and
 * frees each GError message.
 */
#include "platform/linux/gio_opener.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string>

#include "platform/url_schemes.h"

namespace murmel::platform::linux_impl {
namespace {

std::string take_message(GError* error, const char* fallback) {
  // With no error, the fallback text stands in.
  std::string message = error ? error->message : fallback;
  if (error) g_error_free(error);
  return message;
}

util::Status launch(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return util::ok();
  return util::fail(take_message(error, "no handler"));
}

}  // namespace

std::vector<std::string> sound_settings_desktop_ids() {
  return {"gnome-sound-panel.desktop", "org.pulseaudio.pavucontrol.desktop", "pavucontrol.desktop",
          "kcm_pulseaudio.desktop"};
}

GioOpener::GioOpener(std::vector<std::string> sound_settings_ids)
    : sound_settings_ids_(std::move(sound_settings_ids)) {}

util::Status GioOpener::open_url(std::string_view url) {
  if (auto allowed = check_openable_url(url); !allowed) return allowed;
  return launch(std::string(url).c_str());
}

util::Status GioOpener::open_path(const std::filesystem::path& path) {
  std::error_code ec;
  // Checked first so that a missing path gets its own message rather than the handler's.
  if (!std::filesystem::exists(path, ec)) return util::fail("No such file or directory: " + path.string());
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  auto status = launch(uri);
  g_free(uri);
  g_object_unref(file);
  return status;
}

util::Status GioOpener::open_microphone_settings() {
  for (const auto& id : sound_settings_ids_) {
    // Looked up in the applications folders of XDG_DATA_HOME and XDG_DATA_DIRS.
    GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
    // Ids that are not installed are skipped.
    if (!info) continue;
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (launched) return util::ok();
    // The first installed id decides: if it fails to start, the later ids are not tried.
    return util::fail(take_message(error, "could not be started") + " (" + id + ")");
  }
  return util::fail(kNoSoundSettings);
}

}  // namespace murmel::platform::linux_impl
