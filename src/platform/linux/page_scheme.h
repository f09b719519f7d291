#pragma once
// The "murmel" URI scheme: the embedded pages under murmel://localhost/,
// registered on a web context as secure and CORS-enabled. Main thread only.
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "platform/assets.h"

namespace murmel::platform::linux_impl {

inline constexpr const char* kPageScheme = "murmel";
// Every page the bridge answers lives under this prefix.
inline constexpr std::string_view kPageOrigin = "murmel://localhost/";

// Pages are served from `assets` only; an unknown path answers 404.
void register_page_scheme(WebKitWebContext* context, std::shared_ptr<Assets> assets);

// True for an address of our own pages.
bool is_page_address(std::string_view uri);

}  // namespace murmel::platform::linux_impl
