#pragma once
// Command: one entry of the command table, built from its body by
// make_command. The same entry decodes and runs a call and describes the
// command, so dispatch and descriptions cannot drift apart.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commands/app_handle.h"
#include "commands/invocation.h"
#include "commands/type_description.h"

namespace murmel::commands {

enum class Execution { Sync, Async };
enum class ResultForm { Nothing, Value, Fallible };

struct ResultDescription {
  ResultForm form = ResultForm::Nothing;
  TypeDescription success;  // Value and Fallible
  TypeDescription error;    // Fallible: text
};

struct CommandDescription {
  std::string name;
  std::vector<std::pair<std::string, TypeDescription>> arguments;  // snake_case names, wire order
  ResultDescription result;
  std::string documentation;
  bool asynchronous = false;
};

struct Command {
  std::string name;
  Execution execution = Execution::Sync;
  // Decodes the payload, runs the body and settles the reply; may throw.
  std::function<void(const AppHandle&, const Payload&, Reply&)> run;
  std::function<CommandDescription(TypeRegistry&)> describe;
};

}  // namespace murmel::commands
