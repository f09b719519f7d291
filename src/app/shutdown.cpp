#include "app/shutdown.h"

#include "platform/main_loop.h"

namespace murmel::app {

// The loop's end leads to the shutdown path in `run`, on the main thread.
void request_quit(platform::AppState& app, int code) {
  if (auto loop = app.try_get<platform::MainLoop>()) loop->exit(code);
}

void request_restart(platform::AppState& app) {
  if (auto loop = app.try_get<platform::MainLoop>()) loop->restart();
}

}  // namespace murmel::app
