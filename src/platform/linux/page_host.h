#pragma once
// The pages' side of the program on WebKitGTK: the embedded page set served
// on the web context, one bridge for every web view, and the event hub's
// events sent to the pages through it. Main thread, before the first window.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/assets.h"
#include "platform/event_hub.h"
#include "platform/linux/webkit_bridge.h"

namespace murmel::platform::linux_impl {

// The caller then gives each new web view `prepare_page_view(*bridge, ...)`.
std::shared_ptr<WebKitBridge> install_page_host(WebKitWebContext* context, std::shared_ptr<MainLoop> loop,
                                                EventHub& events, EmbeddedAssetTable pages,
                                                WebKitBridgeConfig config);

// The system locale as a BCP 47 tag ("pt_BR.UTF-8" gives "pt-BR") from the
// usual variables; "" for C, POSIX or none.
std::string system_locale();

}  // namespace murmel::platform::linux_impl
