/*
 * Vets a URL before the desktop handler sees it, by comparing the lower-cased text before the
 * first colon with four allowed schemes.
 */
#include "platform/url_schemes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace murmel::platform {

util::Status check_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::string_view, 4> kAllowed{"http", "https", "mailto", "tel"};
  if (colon == std::string_view::npos || std::find(kAllowed.begin(), kAllowed.end(), scheme) == kAllowed.end())
    return util::fail("URL scheme not allowed: " + std::string(url));
  return util::ok();
}

}  // namespace murmel::platform
