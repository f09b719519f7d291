/*
 * Names a theme for the log; any value but Light prints as "Dark".
 */
#include "platform/windows.h"

namespace murmel::platform {

std::string_view theme_name(Theme theme) { return theme == Theme::Light ? "Light" : "Dark"; }

}  // namespace murmel::platform
