// The contract table under contract/: settings before, request, expected
// reply, stored fields after and events, run against the real invoke_handler.
#include <gtest/gtest.h>

#include <fstream>

#include "managers_fixture.h"
#include "util/log.h"

namespace murmel::commands::test {
namespace {

// Reads one JSON array of cases from the contract folder under the source tree. A missing file or
// malformed JSON makes parse throw and fails that table's instance.
std::vector<nlohmann::json> load_cases(const std::string& file) {
  std::ifstream in(std::string(MURMEL_SOURCE_DIR) + "/tests/commands/contract/" + file);
  auto cases = nlohmann::json::parse(in);
  return {cases.begin(), cases.end()};
}

class ContractTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ContractTest, EveryCaseAnswersAsTheTableSays) {
  for (const auto& c : load_cases(GetParam())) {
    SCOPED_TRACE(c.at("case").get<std::string>());
    // Each case gets a fresh fixture, so stored settings and recorded events do not carry over
    // between cases.
    ManagersFixture f;
    f.recording_manager();
    if (c.contains("settings")) f.store_settings(c["settings"]);
    // Taken after the case's settings are stored, so "unchanged" compares against the state just
    // before the call.
    auto before = f.file_bytes();
    log::Capture log;

    auto command = c.at("command").get<std::string>();
    // A case marked "bytes" sends the raw payload and ignores any args and window.
    auto answer = c.value("bytes", false)
                      ? f.call_bytes(command)
                      : f.call(command, c.value("args", Args::object()), c.value("window", std::string(kMainWindow)));

    const auto& reply = c.at("reply");
    // handled defaults to true, so only cases for unknown commands need to spell it out.
    EXPECT_EQ(answer.handled, reply.value("handled", true));
    EXPECT_TRUE(answer.settled);
    EXPECT_EQ(answer.ok, reply.at("ok").get<bool>()) << answer.value.dump();
    if (reply.contains("value")) {
      EXPECT_EQ(nlohmann::json(answer.value), reply["value"]);
    }
    if (reply.contains("prefix")) {
      ASSERT_TRUE(answer.value.is_string()) << answer.value.dump();
      EXPECT_TRUE(answer.value.get<std::string>().starts_with(reply["prefix"].get<std::string>())) << answer.value.dump();
    }
    if (reply.contains("fields")) {
      // Only the listed keys of an object answer are checked, and at throws if one is absent.
      for (const auto& [key, value] : reply["fields"].items()) EXPECT_EQ(nlohmann::json(answer.value.at(key)), value) << key;
    }
    if (c.value("unchanged", false)) {
      EXPECT_EQ(f.file_bytes(), before);
    }
    if (c.contains("stored")) {
      auto stored = f.stored_json();
      for (const auto& [key, value] : c["stored"].items()) EXPECT_EQ(stored.at(key), value) << key;
    }
    if (c.contains("warning")) {
      EXPECT_TRUE(log.contains(spdlog::level::warn, c["warning"].get<std::string>()));
    }
    // A case without "events" expects none. The counts must match before events are compared
    // pairwise in order.
    auto expected_events = c.value("events", nlohmann::json::array());
    auto emitted = f.events->emitted();
    ASSERT_EQ(emitted.size(), expected_events.size());
    for (std::size_t i = 0; i < emitted.size(); ++i) {
      // Every emitted event must be a broadcast, with an empty window.
      EXPECT_EQ(emitted[i].window, "");
      EXPECT_EQ(emitted[i].event, expected_events[i].at("event").get<std::string>());
      EXPECT_EQ(nlohmann::json(emitted[i].payload), expected_events[i].at("payload"));
      if (emitted[i].payload.is_object()) {
        EXPECT_EQ(emitted[i].payload.begin().key(), "setting");  // members in declared order
      }
    }
  }
}

// Each table file runs as its own parameterised instance.
INSTANTIATE_TEST_SUITE_P(Tables, ContractTest,
                         ::testing::Values("settings_commands.json", "shortcut_and_application_commands.json",
                                           "device_model_history_commands.json"));

}  // namespace
}  // namespace murmel::commands::test
