// Descriptions come from the same registrations as dispatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "command_fixture.h"

namespace murmel::commands::test {
namespace {

TEST(DescriptionsTest, HandledNamesEqualDescribedNamesInOrder) {
  CommandFixture f;
  const auto& descriptions = f.registry->descriptions();
  auto commands = app_commands();
  ASSERT_EQ(descriptions.size(), commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(descriptions[i].name, commands[i].name);
    // Every described name is handled: a call never comes back "not found".
    auto answer = f.call(descriptions[i].name, Args::object(), kMainWindow);
    EXPECT_TRUE(answer.handled) << descriptions[i].name;
    EXPECT_TRUE(answer.settled) << descriptions[i].name;
  }
  EXPECT_EQ(descriptions.front().name, "change_ptt_setting");
}

TEST(DescriptionsTest, ArgumentsResultsAndNamedTypes) {
  TypeRegistry types;
  auto descriptions = collect_app_commands(types);
  auto find = [&](std::string_view name) -> const CommandDescription& {
    for (const auto& d : descriptions)
      if (d.name == name) return d;
    throw std::runtime_error("not described: " + std::string(name));
  };

  const auto& script = find("change_external_script_path_setting");
  ASSERT_EQ(script.arguments.size(), 1u);  // the application handle and the store are dropped
  EXPECT_EQ(script.arguments[0].first, "path");
  EXPECT_EQ(script.arguments[0].second, TypeDescription::nullable(TypeDescription::primitive("string")));
  EXPECT_EQ(script.result.form, ResultForm::Fallible);
  EXPECT_EQ(script.result.success, TypeDescription::nothing());
  EXPECT_EQ(script.result.error, TypeDescription::primitive("string"));

  const auto& tools = find("get_available_typing_tools");
  EXPECT_TRUE(tools.arguments.empty());
  EXPECT_EQ(tools.result.form, ResultForm::Value);
  EXPECT_EQ(tools.result.success, TypeDescription::list(TypeDescription::primitive("string")));

  EXPECT_EQ(find("change_ort_accelerator_setting").arguments[0].second,
            TypeDescription::reference("OrtAcceleratorSetting"));
  EXPECT_EQ(find("get_app_settings").result.success, TypeDescription::reference("AppSettings"));
  EXPECT_EQ(find("get_default_settings").result.success, TypeDescription::reference("AppSettings"));

  // AppSettings once, with its 42 fields and three required ones; names in order.
  auto named = types.types();
  for (std::size_t i = 1; i < named.size(); ++i) EXPECT_LT(named[i - 1]->name, named[i]->name);
  const NamedTypeDescription* app_settings = nullptr;
  for (const auto* t : named)
    if (t->name == "AppSettings") app_settings = t;
  ASSERT_NE(app_settings, nullptr);
  ASSERT_EQ(app_settings->fields.size(), 42u);
  std::vector<std::string> required;
  for (const auto& field : app_settings->fields)
    if (!field.optional) required.push_back(field.name);
  EXPECT_EQ(required, (std::vector<std::string>{"bindings", "push_to_talk", "audio_feedback", "external_script_path"}));
  EXPECT_EQ(app_settings->fields[21].type, TypeDescription::primitive("usize"));  // history_limit
}

TEST(DescriptionsTest, DescribeToolPrintsTheSchema) {
  std::string tool = std::string(MURMEL_BINARY_DIR) + "/src/commands/murmel-describe --json";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(tool.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  auto schema = nlohmann::json::parse(out);
  TypeRegistry types;
  auto descriptions = collect_app_commands(types);
  ASSERT_EQ(schema.at("commands").size(), descriptions.size());
  EXPECT_EQ(schema["commands"][0]["name"], descriptions[0].name);
  EXPECT_EQ(schema.at("$defs").size(), types.size());
  EXPECT_EQ(schema["$defs"]["OrtAcceleratorSetting"]["enum"],
            nlohmann::json::array({"auto", "cpu", "cuda", "directml", "rocm"}));
}

}  // namespace
}  // namespace murmel::commands::test
