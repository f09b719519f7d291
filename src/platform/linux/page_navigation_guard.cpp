/*
 * Installs a decide-policy handler on a web view that lets navigations within the application's
 * pages go ahead and ignores all others, handing qualifying link clicks to the caller's opener;
 * response decisions are left alone.
 */
#include "platform/linux/page_navigation_guard.h"

#include "platform/bridge.h"
#include "platform/bridge_services.h"
#include "platform/linux/page_scheme.h"
#include "util/log.h"

namespace murmel::platform::linux_impl {
namespace {

bool allowed_in_page(std::string_view uri) { return is_page_address(uri) || uri == "about:blank"; }

bool opens_outside(WebKitNavigationAction* action, bool new_window) {
  // Only a link click with the primary button qualifies; Alt, Meta or Super refuse it, and
  // otherwise it needs a new-window target or Ctrl or Shift held.
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  if (webkit_navigation_action_get_mouse_button(action) != 1) return false;
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  if (modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) return false;
  return new_window || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer user_data) {
  // Returning FALSE leaves response decisions to other handlers and WebKit's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* open_url = static_cast<OpenUrl*>(user_data);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  // A new-window request is never loaded in this view, even when it points at our own pages.
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && allowed_in_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // The opener is called only when is_openable_url accepts the address, the click qualifies and an
  // opener was given; the navigation itself stays ignored.
  if (is_openable_url(uri) && opens_outside(action, new_window) && *open_url) {
    auto opened = (*open_url)(uri);
    if (!opened) log::warn(kBridgeLogTarget, "A link could not be opened: {}", opened.error());
    return TRUE;
  }
  log::warn(kBridgeLogTarget, "Refused a navigation away from the application's pages");
  return TRUE;
}

}  // namespace

void guard_page_navigation(WebKitWebView* view, OpenUrl open_url) {
  // The opener is copied to the heap and freed by the destroy notify when the handler is
  // disconnected.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide), new OpenUrl(std::move(open_url)),
                        [](gpointer p, GClosure*) { delete static_cast<OpenUrl*>(p); }, GConnectFlags(0));
}

}  // namespace murmel::platform::linux_impl
