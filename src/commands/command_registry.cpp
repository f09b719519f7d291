/*
 * Holds the command table behind the page bridge. A shared InvokeHandler runs calls and a describe
 * function lists the commands; set_commands installs both and keeps their descriptions.
 * make_app_command_registry builds the app's handler from app_commands() and describes the same
 * commands that handler holds. commands_schema then turns the descriptions and the registry's
 * named types into one JSON Schema document.
 */
#include "commands/command_registry.h"

#include "commands/arg_decoder.h"

namespace murmel::commands {

CommandRegistry::CommandRegistry()
    : describe_([](TypeRegistry&) { return std::vector<CommandDescription>{}; }) {}

void CommandRegistry::set_commands(std::shared_ptr<InvokeHandler> handler, DescribeCommands describe) {
  handler_ = std::move(handler);
  describe_ = std::move(describe);
  // Describe runs against the registry's own types_, and its result is kept.
  descriptions_ = describe_(types_);
}

// The handler pointer is copied into the closure, so a later set_commands does not change handlers
// already handed out.
CommandHandler CommandRegistry::command_handler() const {
  // A fresh registry serves no command.
  return [handler = handler_](Invocation invocation) { return handler && (*handler)(std::move(invocation)); };
}

std::vector<CommandDescription> describe_commands(const std::vector<Command>& commands, TypeRegistry& types) {
  std::vector<CommandDescription> out;
  out.reserve(commands.size());
  for (const auto& command : commands) out.push_back(command.describe(types));
  return out;
}

std::vector<CommandDescription> collect_app_commands(TypeRegistry& types) {
  return describe_commands(app_commands(), types);
}

std::unique_ptr<CommandRegistry> make_app_command_registry(platform::AppState& state) {
  auto registry = std::make_unique<CommandRegistry>();
  auto handler = std::make_shared<InvokeHandler>(state, app_commands());
  // Describing through handler->commands(), rather than calling app_commands() again, keeps the
  // descriptions matched to the table that dispatches.
  registry->set_commands(handler, [handler](TypeRegistry& types) { return describe_commands(handler->commands(), types); });
  return registry;
}

nlohmann::ordered_json commands_schema(const std::vector<CommandDescription>& commands, const TypeRegistry& types) {
  using J = nlohmann::ordered_json;
  J out;
  out["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  out["title"] = "murmel commands";
  J list = J::array();
  for (const auto& c : commands) {
    J entry;
    entry["name"] = c.name;
    J args = J::array();
    for (const auto& [name, type] : c.arguments) {
      J arg;
      arg["name"] = name;
      // Each argument lists its snake_case name and the camelCase key, for example device_name and
      // deviceName.
      arg["key"] = camel_case_key(name);
      arg["schema"] = type_schema(type);
      args.push_back(std::move(arg));
    }
    entry["arguments"] = std::move(args);
    J result;
    switch (c.result.form) {
      case ResultForm::Nothing: result["form"] = "none"; break;
      case ResultForm::Value:
        result["form"] = "value";
        result["schema"] = type_schema(c.result.success);
        break;
      case ResultForm::Fallible:
        result["form"] = "fallible";
        result["schema"] = type_schema(c.result.success);
        result["error"] = type_schema(c.result.error);
        break;
    }
    entry["result"] = std::move(result);
    entry["documentation"] = c.documentation;
    entry["asynchronous"] = c.asynchronous;
    list.push_back(std::move(entry));
  }
  out["commands"] = std::move(list);
  J defs = J::object();
  // Each named type in the registry appears under $defs, keyed by its name.
  for (const auto* type : types.types()) defs[type->name] = named_type_schema(*type);
  out["$defs"] = std::move(defs);
  return out;
}

}  // namespace murmel::commands
