/*
 * Chooses the main window's start-up visibility from the settings, the flags and three microphone
 * consent answers.
 */
#include "app/start_visibility.h"

namespace murmel::app {

StartVisibility decide_start_visibility(
    const StartVisibilityInputs& inputs,
    const std::function<platform::PermissionAccess(platform::ConsentHive, std::string_view key)>& read_consent) {
  using platform::ConsentHive;
  using platform::PermissionAccess;
  if (inputs.any_model_downloaded) {
    // All three are read, even after a denial.
    const PermissionAccess answers[] = {
        read_consent(ConsentHive::local_machine, platform::kMicrophoneConsentKey),
        read_consent(ConsentHive::current_user, platform::kMicrophoneConsentKey),
        read_consent(ConsentHive::current_user, platform::kMicrophoneConsentDesktopAppsKey),
    };
    // A single denial among the three answers overrides any request to start hidden.
    for (auto answer : answers)
      if (answer == PermissionAccess::denied) return StartVisibility::ShowForOnboarding;
  }
  const bool hidden_asked = inputs.start_hidden_setting || inputs.start_hidden_flag;
  // Example: start_hidden_flag true, show_tray_icon true and no_tray_flag false give
  // HiddenIfTrayHost; adding no_tray_flag true gives Show.
  if (hidden_asked && inputs.show_tray_icon && !inputs.no_tray_flag) return StartVisibility::HiddenIfTrayHost;
  return StartVisibility::Show;
}

}  // namespace murmel::app
