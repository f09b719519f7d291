#include "platform/linux/gio_opener.h"

#include <gio/gio.h>

#include <string>

#include "platform/url_schemes.h"

namespace murmel::platform::linux_impl {
namespace {

util::Status launch(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return util::ok();
  std::string message = error ? error->message : "no handler";
  if (error) g_error_free(error);
  return util::fail(message);
}

}  // namespace

util::Status GioOpener::open_url(std::string_view url) {
  if (auto allowed = check_openable_url(url); !allowed) return allowed;
  return launch(std::string(url).c_str());
}

util::Status GioOpener::open_path(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return util::fail("No such file or directory: " + path.string());
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  auto status = launch(uri);
  g_free(uri);
  g_object_unref(file);
  return status;
}

}  // namespace murmel::platform::linux_impl
