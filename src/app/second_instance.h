#pragma once
// The running instance's answer to a later launch: "--toggle-transcription"
// presses the toggle shortcut, "--cancel" cancels the dictation in
// progress, anything else brings the main window to the front.
#include <string>
#include <string_view>
#include <vector>

namespace murmel::app {

inline constexpr std::string_view kSignalLogTarget = "murmel_lib::signal_handle";

// What a later launch can ask of the running instance.
class SecondLaunchTarget {
 public:
  virtual ~SecondLaunchTarget() = default;
  // Sends the toggle press ("transcribe", hotkey "CLI", pressed, no
  // push-to-talk) to the coordinator; false when none is registered.
  virtual bool send_toggle_press() = 0;
  virtual void cancel_current_operation() = 0;
  virtual void show_main_window() = 0;
};

// Runs on the main thread for each later launch. The working folder is not used.
void on_second_instance(SecondLaunchTarget& target, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace murmel::app
