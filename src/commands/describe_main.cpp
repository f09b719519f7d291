// murmel-describe --json: the command descriptions and named types as one
// JSON schema, from which the page bindings are generated.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "commands/command_registry.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "--json") {
    std::fprintf(stderr, "usage: %s --json\n", argv[0]);
    return 2;
  }
  murmel::commands::TypeRegistry types;
  auto descriptions = murmel::commands::collect_app_commands(types);
  std::cout << murmel::commands::commands_schema(descriptions, types).dump(2) << '\n';
  return 0;
}
