#pragma once
// The command handler as the bridge calls it: each page call becomes an
// Invocation whose reply settles the page's promise.
#include "commands/command_registry.h"
#include "platform/bridge.h"

namespace murmel::commands {

platform::BridgeDispatch bridge_dispatch(CommandHandler handler);

}  // namespace murmel::commands
