#pragma once
// InvokeHandler: the one entry point from the pages. It finds the command by
// its exact name, decodes the arguments and runs the body on the main thread
// (synchronous commands) or as a task (asynchronous ones), and settles the
// reply exactly once.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/command.h"
#include "commands/invocation.h"
#include "platform/app_state.h"

namespace murmel::commands {

// "Command {} not found": the bridge's answer for a name no one handles.
std::string command_not_found_text(std::string_view command);
// The refusal of a command the overlay window may not call.
std::string overlay_refused_text(std::string_view command);

class InvokeHandler {
 public:
  // `state` must outlive the handler and every task it starts. The task
  // runtime and the main loop are looked up in it per call.
  InvokeHandler(platform::AppState& state, std::vector<Command> commands);

  // True when the name is a command of the table: the reply is then settled
  // (now, or later from a task). False leaves the reply untouched.
  bool operator()(Invocation invocation) const;

  const std::vector<Command>& commands() const { return commands_; }

 private:
  void run(const Command& command, Invocation invocation) const;

  platform::AppState& state_;
  std::vector<Command> commands_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

}  // namespace murmel::commands
