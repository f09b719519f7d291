/*
 * Brings the main window forward from any thread. show_main_window finds the windows service and
 * the main loop in the application state. On the main thread, or when no loop is registered, it
 * restores, shows and focuses at once; otherwise it posts those steps to the main loop.
 */
#include "app/main_window.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/logging.h"
#include "platform/main_loop.h"
#include "platform/windows.h"
#include "util/log.h"

namespace murmel::app {
namespace {

void show_on_main(platform::Windows& windows) {
  auto window = windows.get(kMainWindowLabel);
  if (!window) {
    log::error(kLibTarget, "Main window not found. Webview labels: {}", windows.labels());
    return;
  }
  // Each step logs its own failure and the next one still runs, so a failed restore does not stop
  // the show or the focus.
  if (auto done = window->unminimize(); !done) log::error(kLibTarget, "Failed to unminimize webview window: {}", done.error());
  if (auto done = window->show(); !done) log::error(kLibTarget, "Failed to show webview window: {}", done.error());
  if (auto done = window->set_focus(); !done) log::error(kLibTarget, "Failed to focus webview window: {}", done.error());
}

}  // namespace

void show_main_window(platform::AppState& app) {
  auto windows = app.try_get<platform::Windows>();
  if (!windows) {
    log::error(kLibTarget, "Main window not found. Webview labels: []");
    return;
  }
  auto loop = app.try_get<platform::MainLoop>();
  // Without a registered loop, the steps run on the calling thread.
  if (!loop || loop->is_main()) {
    show_on_main(*windows);
    return;
  }
  // The three steps in order on the main thread, so each failure is seen.
  if (auto posted = loop->post([windows] { show_on_main(*windows); }); !posted)
    log::error(kLibTarget, "Failed to show webview window: {}", posted.error());
}

}  // namespace murmel::app
