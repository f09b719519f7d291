#pragma once
// The tray menu as data: the idle layout (11 entries, with the model
// submenu) and the dictation layout (10 entries, with "cancel").
#include <string>
#include <vector>

#include "app/tray_strings.h"
#include "models/model_info.h"
#include "pipeline/tray_icon.h"
#include "platform/tray.h"

namespace murmel::app {

inline constexpr const char* kTrayLogTarget = "murmel_lib::tray";

// Menu item ids, as the tray actions receive them.
inline constexpr const char* kVersionItem = "version";
inline constexpr const char* kCancelItem = "cancel";
inline constexpr const char* kCopyLastTranscriptItem = "copy_last_transcript";
inline constexpr const char* kModelSubmenu = "model_submenu";
inline constexpr const char* kModelSelectPrefix = "model_select:";
inline constexpr const char* kUnloadModelItem = "unload_model";
inline constexpr const char* kSettingsItem = "settings";
inline constexpr const char* kCheckUpdatesItem = "check_updates";
inline constexpr const char* kQuitItem = "quit";

// What one menu shows besides its labels.
struct TrayMenuFacts {
  std::vector<models::ModelInfo> catalogue;  // every entry; the downloaded ones are listed
  std::string selected_model;
  bool model_loaded = false;
  bool update_checks_enabled = true;
};

// "Murmel v" and the version the program was built as.
std::string tray_version_label();

platform::MenuModel build_tray_menu(pipeline::TrayIconState state, const TrayStrings& labels,
                                    const TrayMenuFacts& facts);

}  // namespace murmel::app
