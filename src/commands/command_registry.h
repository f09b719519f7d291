#pragma once
// CommandRegistry: the dispatch handler together with the descriptions of
// the commands it serves and the named types they refer to.
#include <functional>
#include <memory>
#include <vector>

#include "commands/command.h"
#include "commands/invoke_handler.h"
#include "commands/type_description.h"

namespace murmel::commands {

using DescribeCommands = std::function<std::vector<CommandDescription>(TypeRegistry&)>;
using CommandHandler = std::function<bool(Invocation)>;

class CommandRegistry {
 public:
  CommandRegistry();
  // Keeps both; describes at once, exactly once, into this registry's types.
  void set_commands(std::shared_ptr<InvokeHandler> handler, DescribeCommands describe);
  // A new shared reference to the handler, as the bridge installs it.
  CommandHandler command_handler() const;

  const std::vector<CommandDescription>& descriptions() const { return descriptions_; }
  const TypeRegistry& types() const { return types_; }

 private:
  std::shared_ptr<InvokeHandler> handler_;
  DescribeCommands describe_;
  std::vector<CommandDescription> descriptions_;
  TypeRegistry types_;
};

// The commands of the table, in table order.
std::vector<Command> app_commands();
// The descriptions of `commands`, in their order.
std::vector<CommandDescription> describe_commands(const std::vector<Command>& commands, TypeRegistry& types);
// The descriptions of app_commands().
std::vector<CommandDescription> collect_app_commands(TypeRegistry& types);
// A registry serving app_commands() over `state`.
std::unique_ptr<CommandRegistry> make_app_command_registry(platform::AppState& state);

// The JSON schema of the descriptions and named types (murmel-describe --json).
nlohmann::ordered_json commands_schema(const std::vector<CommandDescription>& commands, const TypeRegistry& types);

}  // namespace murmel::commands
