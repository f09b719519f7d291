#pragma once
// MainLoop on GLib's default main context: GTK, WebKitGTK and the tray all
// dispatch from it, so one loop serves the whole program.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/main_loop.h"

namespace murmel::platform {

class GlibMainLoop final : public MainLoop {
 public:
  GlibMainLoop();
  ~GlibMainLoop() override;
  GlibMainLoop(const GlibMainLoop&) = delete;
  GlibMainLoop& operator=(const GlibMainLoop&) = delete;

  util::Status post(Job job) override;
  util::Status invoke_sync(Job job) override;
  bool is_main() const override;
  int run() override;
  void exit(int code) override;
  void restart() override;
  bool restart_requested() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace murmel::platform
