/*
 * Sets up the pages' side on a WebKit context and reads the desktop locale; install_page_host
 * registers the page scheme, then creates the bridge and points the event hub's delivery at it.
 */
#include "platform/linux/page_host.h"

#include <cstdlib>

#include "platform/linux/page_scheme.h"

namespace murmel::platform::linux_impl {

std::shared_ptr<WebKitBridge> install_page_host(WebKitWebContext* context, std::shared_ptr<MainLoop> loop,
                                                EventHub& events, EmbeddedAssetTable pages,
                                                WebKitBridgeConfig config) {
  register_page_scheme(context, std::make_shared<EmbeddedAssets>(pages));
  auto bridge = std::make_shared<WebKitBridge>(std::move(loop), std::move(config));
  // The hub holds only a weak pointer, so it does not keep the bridge alive; once the bridge is
  // gone, delivery returns a default-constructed Status.
  std::weak_ptr<WebKitBridge> weak = bridge;
  events.set_delivery([weak](std::string_view window, std::string_view event, const EventPayload& payload) {
    auto bridge = weak.lock();
    return bridge ? bridge->deliver(window, event, payload) : util::Status();
  });
  return bridge;
}

std::string system_locale() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    if (value && *value) break;
  }
  if (!value || !*value) return {};
  std::string locale(value);
  // Cuts the codeset and modifier: "sr_RS.UTF-8@latin" gives "sr_RS", and "C.UTF-8" gives "C",
  // which is then refused.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX" || locale.empty()) return {};
  for (char& c : locale)
    if (c == '_') c = '-';
  return locale;
}

}  // namespace murmel::platform::linux_impl
