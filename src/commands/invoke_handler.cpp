/*
 * Routes a page call to its command. The constructor indexes the table by name and refuses
 * duplicates; operator() looks the name up, refuses most commands from the overlay window, then
 * chooses where the body runs; run() calls it and turns any exception into a rejection. Async
 * commands go to the task runtime, while sync ones are posted to the main loop when called off it,
 * or run inline.
 */
#include "commands/invoke_handler.h"

#include <exception>
#include <stdexcept>

#include "platform/main_loop.h"
#include "platform/task_runtime.h"
#include "util/log.h"

namespace murmel::commands {
namespace {

// The overlay page needs only these; it reads the settings for its language.
bool overlay_may_call(std::string_view command) {
  return command == "cancel_operation" || command == "get_app_settings";
}

}  // namespace

std::string command_not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string overlay_refused_text(std::string_view command) {
  return "Command " + std::string(command) + " is not available to the recording overlay";
}

Command with_documentation(Command command, std::string documentation) {
  // Wraps the inner describe instead of editing a description, because descriptions exist only
  // once describe is called with a TypeRegistry; the given text replaces any documentation the
  // inner one set.
  command.describe = [describe = std::move(command.describe), doc = std::move(documentation)](TypeRegistry& r) {
    auto d = describe(r);
    d.documentation = doc;
    return d;
  };
  return command;
}

InvokeHandler::InvokeHandler(platform::AppState& state, std::vector<Command> commands)
    : state_(state), commands_(std::move(commands)) {
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    // emplace keeps the first entry and returns false for a repeated name, so a duplicate throws
    // here instead of being silently shadowed.
    if (!by_name_.emplace(commands_[i].name, i).second)
      throw std::logic_error("command registered twice: " + commands_[i].name);
  }
}

bool InvokeHandler::operator()(Invocation invocation) const {
  auto it = by_name_.find(invocation.command);
  if (it == by_name_.end()) return false;
  const Command& command = commands_[it->second];
  if (invocation.window == kOverlayWindow && !overlay_may_call(invocation.command)) {
    log::warn(kCommandsLogTarget, "Refused {} from the recording overlay", invocation.command);
    invocation.reply.reject(Json(overlay_refused_text(invocation.command)));
    return true;
  }
  if (command.execution == Execution::Async) {
    auto runtime = state_.require<platform::TaskRuntime>();
    // The task owns the invocation; a runtime that drops the task unrun still
    // rejects the call through the reply's destructor.
    auto shared = std::make_shared<Invocation>(std::move(invocation));
    // The task keeps `this` and a reference into commands_, so the handler has to outlive every
    // task it spawns.
    runtime->spawn([this, &command, shared] { run(command, std::move(*shared)); });
    return true;
  }
  auto loop = state_.try_get<platform::MainLoop>();
  // With no main loop in the state, or when already on the main thread, the body runs inline on
  // the calling thread.
  if (loop && !loop->is_main()) {
    auto shared = std::make_shared<Invocation>(std::move(invocation));
    auto posted = loop->post([this, &command, shared] { run(command, std::move(*shared)); });
    if (!posted) log::error(kCommandsLogTarget, "Command {} not run: {}", command.name, posted.error());
    return true;
  }
  run(command, std::move(invocation));
  return true;
}

void InvokeHandler::run(const Command& command, Invocation invocation) const {
  AppHandle app{state_, invocation.window};
  try {
    command.run(app, invocation.payload, invocation.reply);
  } catch (const std::exception& error) {
    log::error(kCommandsLogTarget, "Command {} failed: {}", command.name, error.what());
    // If the body already settled before throwing, this rejection is ignored by Reply::settle and
    // only logged.
    invocation.reply.reject(Json(std::string("internal error: ") + error.what()));
  } catch (...) {
    log::error(kCommandsLogTarget, "Command {} failed with an unknown exception", command.name);
    invocation.reply.reject(Json("internal error"));
  }
}

}  // namespace murmel::commands
