#include "platform/linux/page_scheme.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <string>

#include "platform/bridge.h"
#include "util/log.h"

namespace murmel::platform::linux_impl {
namespace {

struct SchemeData {
  std::shared_ptr<Assets> assets;
};

// The type also as a header, so that the pages' own requests see it.
void set_type(WebKitURISchemeResponse* response, const char* mime) {
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", mime);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
}

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason) {
  static constexpr char kBody[] = "Not Found";
  // The body is static, so the stream reads it in place and needs no free function.
  GInputStream* stream = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kBody - 1);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  set_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The decoded path of a murmel://localhost/ address; empty for any other host
// or a path that does not decode to text without separators in escapes.
std::string page_path(const char* uri) {
  // ENCODED_PATH keeps percent escapes in the path, so they are decoded in one step below.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!parsed) return {};
  std::string path;
  const char* host = g_uri_get_host(parsed);
  if (host && std::string_view(host) == "localhost") {
    char* decoded = g_uri_unescape_string(g_uri_get_path(parsed), "/\\");
    if (decoded) path = decoded;
    g_free(decoded);
  }
  g_uri_unref(parsed);
  return path;
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* data = static_cast<SchemeData*>(user_data);
  std::string path = page_path(webkit_uri_scheme_request_get_uri(request));
  // An empty path skips the lookup; find gives no value for an unknown path and an error result
  // for one it found but could not supply.
  auto found = path.empty() ? std::nullopt : data->assets->find(path);
  if (!found) {
    log::debug(kBridgeLogTarget, "No page at {}", path);
    finish_with_status(request, 404, "Not Found");
    return;
  }
  if (!*found) {
    log::error(kBridgeLogTarget, "Page {} cannot be served: {}", path, found->error());
    finish_with_status(request, 500, "Internal Server Error");
    return;
  }
  // The stream reads the cached bytes in place; it keeps them alive.
  auto bytes = found->value().bytes;
  // This heap copy of the shared pointer is the GBytes' user data, so the cached bytes stay alive
  // until GLib frees the GBytes, however long the stream is read.
  auto* keep = new std::shared_ptr<const std::string>(bytes);
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                            keep);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  std::string mime(found->value().mime);
  set_type(response, mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's references are released here; the finished request keeps its own.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

bool is_page_address(std::string_view uri) { return uri.starts_with(kPageOrigin); }

void register_page_scheme(WebKitWebContext* context, std::shared_ptr<Assets> assets) {
  auto* data = new SchemeData{std::move(assets)};
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Registered as secure and CORS-enabled so the pages count as a secure context and can be
  // fetched across origins.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace murmel::platform::linux_impl
