#pragma once
// The window layer's side of the web view hooks.
#include <webkit2/webkit2.h>

#include <string>

namespace murmel::platform::linux_impl {

void run_web_view_hooks(const std::string& window_label, WebKitWebView* view);

}  // namespace murmel::platform::linux_impl
