/*
 * Maps a later launch's arguments to a single action. When both flags appear,
 * "--toggle-transcription" wins over "--cancel", and anything else shows the main window.
 */
#include "app/second_instance.h"

#include <algorithm>

#include "util/log.h"

namespace murmel::app {

void on_second_instance(SecondLaunchTarget& target, const std::vector<std::string>& args, const std::string&) {
  log::debug(kSignalLogTarget, "Second launch with {} argument(s)", args.size());
  // Each argument must equal the flag as a whole; a prefix or an "=value" form does not match.
  auto has = [&](std::string_view flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
  if (has("--toggle-transcription")) {
    if (!target.send_toggle_press()) log::warn(kSignalLogTarget, "TranscriptionCoordinator not initialized");
    return;
  }
  if (has("--cancel")) {
    target.cancel_current_operation();
    return;
  }
  target.show_main_window();
}

}  // namespace murmel::app
