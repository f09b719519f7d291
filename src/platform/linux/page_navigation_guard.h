#pragma once
// Keeps a web view on our own pages: a navigation to any other origin, in
// the top frame or any inner frame, is refused. A link to http, https,
// mailto or tel clicked with the primary button, without Alt or Meta, that
// targets a new window or is clicked with Ctrl or Shift, goes to the opener.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "util/result.h"

namespace murmel::platform::linux_impl {

using OpenUrl = std::function<util::Status(const std::string& url)>;

// Main thread, before the view's first load.
void guard_page_navigation(WebKitWebView* view, OpenUrl open_url);

}  // namespace murmel::platform::linux_impl
