#pragma once
// The one WebKitWebContext both windows share: the front end registers its
// URI scheme and its bridge on it. Linux only; main thread only.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace murmel::platform::linux_impl {

// The shared context, created at the first call (with the data folder set
// before it, or WebKitGTK's default). Owned by the window layer; never
// unreferenced by callers.
WebKitWebContext* shared_web_context();

// The web view data folder ("Data/webview" in portable mode). Only before
// the first `shared_web_context`; false once the context exists with another.
bool set_web_context_data_directory(const std::filesystem::path& folder);

// Runs for every web view the window layer creates, after creation and
// before its page is loaded (the bridge adds its message handler here).
using WebViewCreated = std::function<void(const std::string& window_label, WebKitWebView* view)>;
void on_web_view_created(WebViewCreated hook);

}  // namespace murmel::platform::linux_impl
