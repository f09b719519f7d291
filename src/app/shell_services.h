/*
 * Adapts shell functions to the command layer's service interfaces. The main-window service
 * forwards to show_main_window, overlay placement goes through OverlaySignals, and input
 * simulators come from a stored factory.
 */
#pragma once
// The shell's implementations of the services the commands call.
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "commands/shell_services.h"
#include "pipeline/overlay/overlay_signals.h"

namespace murmel::app {

class MainWindowService final : public commands::MainWindow {
 public:
  // `app` is not owned and outlives the service.
  explicit MainWindowService(platform::AppState& app) : app_(app) {}
  // Forwards to the free function, which may post the steps to the main thread and return before
  // they run.
  void show_main_window() override { app::show_main_window(app_); }

 private:
  platform::AppState& app_;
};

class OverlayPlacementService final : public commands::OverlayPlacement {
 public:
  explicit OverlayPlacementService(std::shared_ptr<pipeline::overlay::OverlaySignals> signals)
      : signals_(std::move(signals)) {}
  // Dereferences `signals_` without a check, so the service must be constructed with a non-empty
  // pointer.
  void update_overlay_position() override { signals_->update_overlay_position(); }

 private:
  std::shared_ptr<pipeline::overlay::OverlaySignals> signals_;
};

class InputSimulatorFactoryService final : public commands::InputSimulatorFactory {
 public:
  explicit InputSimulatorFactoryService(std::function<std::shared_ptr<platform::InputSimulator>()> make)
      : make_(std::move(make)) {}
  // Each call runs the stored factory again and returns its result unchanged.
  std::shared_ptr<platform::InputSimulator> create_input_simulator() override { return make_(); }

 private:
  std::function<std::shared_ptr<platform::InputSimulator>()> make_;
};

}  // namespace murmel::app
