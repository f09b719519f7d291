#pragma once
// The URL schemes handed to the desktop's handler: web links, mail and phone.
#include <string_view>

#include "util/result.h"

namespace murmel::platform {

// Fails with "URL scheme not allowed: {}" for any scheme but http, https,
// mailto and tel (compared without regard to case).
util::Status check_openable_url(std::string_view url);

}  // namespace murmel::platform
