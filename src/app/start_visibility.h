#pragma once
// Whether the main window shows at start-up. It stays hidden only when the
// user asked to start hidden and a tray icon exists to bring it back; a
// downloaded model with a denied microphone forces it visible, so the front
// end can lead the user through onboarding.
#include <functional>

#include "platform/consent.h"

namespace murmel::app {

struct StartVisibilityInputs {
  bool start_hidden_setting = false;
  bool start_hidden_flag = false;
  bool show_tray_icon = true;
  bool no_tray_flag = false;
  bool any_model_downloaded = false;
};

enum class StartVisibility {
  Show,
  ShowForOnboarding,  // a downloaded model and a denied microphone
  // Hidden, provided a notification-area host appears within the wait;
  // otherwise nothing could bring the window back, and it shows.
  HiddenIfTrayHost,
};

// `read_consent` is called for the three consent switches, all three, only
// when a model is downloaded.
StartVisibility decide_start_visibility(const StartVisibilityInputs& inputs,
                                        const std::function<platform::PermissionAccess(platform::ConsentHive,
                                                                                       std::string_view key)>&
                                            read_consent);

}  // namespace murmel::app
