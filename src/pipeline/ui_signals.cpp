/*
 * Routes the pipeline's overlay and tray changes through the app state: overlay calls do nothing
 * when no RecordingOverlay is registered, while set_tray uses require, which throws
 * StateNotManaged when no TrayIcon is registered.
 */
#include "pipeline/ui_signals.h"

#include "pipeline/recording_overlay.h"

namespace murmel::pipeline {

void show_overlay(platform::AppState& app, std::string_view state) {
  if (auto overlay = app.try_get<RecordingOverlay>()) overlay->show_recording_overlay(state);
}

void hide_overlay(platform::AppState& app) {
  if (auto overlay = app.try_get<RecordingOverlay>()) overlay->hide_recording_overlay();
}

void set_tray(platform::AppState& app, TrayIconState state) { app.require<TrayIcon>()->change_tray_icon(state); }

void reset_to_idle_look(platform::AppState& app) {
  hide_overlay(app);
  set_tray(app, TrayIconState::Idle);
}

}  // namespace murmel::pipeline
