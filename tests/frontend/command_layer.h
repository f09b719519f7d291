#pragma once
// The real command layer as the shell assembles it: a settings file in a
// temporary folder, an event hub, a thread-pool task runtime and the main
// loop given, reached through the bridge's dispatch.
#include <memory>

#include "commands/command_registry.h"
#include "platform/app_state.h"
#include "platform/bridge.h"
#include "platform/event_hub.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/main_loop.h"
#include "platform/thread_pool_runtime.h"

namespace murmel::frontend_test {

struct CommandLayer {
  explicit CommandLayer(std::shared_ptr<platform::MainLoop> loop = nullptr);

  platform::fake::TempPaths paths;
  std::shared_ptr<platform::JsonFileStore> store;
  std::shared_ptr<platform::EventHub> events = std::make_shared<platform::EventHub>();
  std::shared_ptr<platform::ThreadPoolRuntime> runtime = std::make_shared<platform::ThreadPoolRuntime>();
  platform::AppState state;
  std::unique_ptr<commands::CommandRegistry> registry;
  platform::BridgeDispatch dispatch;
};

}  // namespace murmel::frontend_test
