#pragma once
// The scripts a web view gets at document start, in the top frame of our own
// pages only. The relay runs in the bridge's script world, the only world
// that can reach the native message handler; the page API runs in the
// page's world and talks to the relay through DOM events carrying JSON text.
#include <string_view>

namespace murmel::platform::linux_impl {

inline constexpr const char* kBridgeWorld = "murmel-bridge";
inline constexpr const char* kMessageHandler = "murmel";

std::string_view page_api_script();
std::string_view bridge_relay_script();

}  // namespace murmel::platform::linux_impl
