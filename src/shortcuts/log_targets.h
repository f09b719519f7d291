#pragma once
#include <string_view>

namespace murmel::shortcuts {

inline constexpr std::string_view kHandlerLogTarget = "murmel_lib::shortcut::handler";
inline constexpr std::string_view kHotkeyLogTarget = "murmel_lib::shortcut::hotkey";
inline constexpr std::string_view kTobrinKeysLogTarget = "murmel_lib::shortcut::tobrin_keys";

// Binding ids with a fixed meaning in the routing and the back-ends.
inline constexpr std::string_view kTranscribeBinding = "transcribe";
inline constexpr std::string_view kCancelBinding = "cancel";

}  // namespace murmel::shortcuts
