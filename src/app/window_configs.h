#pragma once
// The two windows' attributes: the main window "main" and the hidden
// recording overlay "recording_overlay".
#include <filesystem>
#include <optional>

#include "platform/windows.h"

namespace murmel::app {

inline constexpr const char* kMainPageUrl = "murmel://localhost/";
inline constexpr const char* kOverlayPageUrl = "murmel://localhost/src/overlay/index.html";

// `portable_folder`: the portable data folder, none outside portable mode
// (the web view's data then goes to its own default place).
platform::WindowConfig main_window_config(const std::optional<std::filesystem::path>& portable_folder);
platform::WindowConfig overlay_window_config(const std::optional<std::filesystem::path>& portable_folder);

}  // namespace murmel::app
