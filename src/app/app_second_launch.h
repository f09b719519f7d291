#pragma once
// The running application as a later launch reaches it.
#include "app/second_instance.h"
#include "platform/app_state.h"

namespace murmel::app {

class AppSecondLaunch final : public SecondLaunchTarget {
 public:
  explicit AppSecondLaunch(platform::AppState& state) : state_(state) {}

  bool send_toggle_press() override;
  void cancel_current_operation() override;
  void show_main_window() override;

 private:
  platform::AppState& state_;
};

}  // namespace murmel::app
