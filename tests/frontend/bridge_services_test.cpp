// The bridge's own side, through the direct double: the framework services,
// the command layer's answers, the events the pages receive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "command_layer.h"
#include "platform/fake/direct_bridge.h"

namespace murmel::platform {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Waits at most ten seconds, so a lost answer fails the test instead of hanging it; the timeout
// answer is an error carrying "no answer".
BridgeAnswer answer_of(std::future<BridgeAnswer> future) {
  if (future.wait_for(10s) != std::future_status::ready) return {false, Json("no answer")};
  return future.get();
}

// Records each dialog shown and keeps its answer callback, so a test can answer later. With drop
// set, the callback is discarded unanswered.
struct Dialogs {
  std::vector<ServiceDialog> shown;
  std::function<void(bool)> last;
  bool drop = false;
};

struct Services : ::testing::Test {
  Services() {
    std::filesystem::create_directories(recordings);
    BridgeServices services;
    services.app_version = "0.4.2";
    services.locale = [] { return std::string("pt-BR"); };
    // Nothing is answered here; the test calls dialogs.last itself, or never does.
    services.show_dialog = [this](ServiceDialog dialog, std::function<void(bool)> answered) {
      dialogs.shown.push_back(dialog);
      if (!dialogs.drop) dialogs.last = std::move(answered);
    };
    services.open_url = [this](const std::string& url) -> util::Status {
      opened.push_back(url);
      return {};
    };
    services.recordings_folder = [this] { return util::Result<std::filesystem::path>(recordings); };
    // Plain command names reach the command layer's dispatch, and plugin: names reach the services
    // set above.
    bridge = std::make_unique<DirectBridge>(layer.dispatch, std::move(services));
  }
  BridgeAnswer call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    return answer_of(bridge->invoke("main", std::move(command), std::move(args)));
  }

  frontend_test::CommandLayer layer;
  // Initialised after layer because it reads layer's temporary data dir; member declaration order
  // guarantees this.
  std::filesystem::path recordings = *layer.paths.app_data_dir() / "recordings";
  Dialogs dialogs;
  std::vector<std::string> opened;
  std::unique_ptr<DirectBridge> bridge;
};

TEST_F(Services, QueriesAnswerTheirValues) {
  EXPECT_EQ(call("plugin:app|version").value, "0.4.2");
  EXPECT_EQ(call("plugin:os|platform").value, "linux");
  EXPECT_EQ(call("plugin:os|locale").value, "pt-BR");
  auto unknown = call("plugin:os|hostname");
  EXPECT_FALSE(unknown.ok);
  // An unknown plugin command gets the same "not found" text as an unknown app command.
  EXPECT_EQ(unknown.value, "Command plugin:os|hostname not found");
}

TEST_F(Services, DialogsAnswerWithTheUsersChoiceAndADroppedOneAsDeclined) {
  auto ask = bridge->invoke("main", "plugin:dialog|ask", {{"title", "Delete Model"}, {"message", "Sure?"}, {"kind", "warning"}});
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Delete Model");
  EXPECT_EQ(dialogs.shown[0].kind, ServiceDialog::Kind::Warning);
  EXPECT_EQ(dialogs.shown[0].buttons, ServiceDialog::Buttons::YesNo);
  // invoke returns its future at once; the future stays unready until the dialog callback runs.
  EXPECT_EQ(ask.wait_for(0s), std::future_status::timeout);  // waits for the user
  dialogs.last(true);
  dialogs.last(false);  // a second answer changes nothing
  dialogs.last = nullptr;
  auto answered = answer_of(std::move(ask));
  EXPECT_TRUE(answered.ok);
  EXPECT_EQ(answered.value, true);

  auto alert = bridge->invoke("main", "plugin:dialog|message", {{"message", "Failed"}});
  EXPECT_EQ(dialogs.shown.back().buttons, ServiceDialog::Buttons::Ok);
  // A message without a title is shown under "Murmel", with a single OK button.
  EXPECT_EQ(dialogs.shown.back().title, "Murmel");
  dialogs.last(true);
  dialogs.last = nullptr;
  // A message dialog answers null whatever the user chose.
  EXPECT_EQ(answer_of(std::move(alert)).value, nullptr);

  // With drop set the callback is destroyed without being called, and confirm answers false, as if
  // declined.
  dialogs.drop = true;
  auto confirm = answer_of(bridge->invoke("main", "plugin:dialog|confirm", {{"message", "Go?"}}));
  EXPECT_EQ(dialogs.shown.back().buttons, ServiceDialog::Buttons::OkCancel);
  EXPECT_TRUE(confirm.ok);
  EXPECT_EQ(confirm.value, false);
}

TEST_F(Services, TheOpenerTakesOnlyWebMailAndPhoneAddresses) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {{"https://murmel.example/help", true}, {"HTTP://example.org", true}, {"mailto:a@b.c", true},
               {"tel:+351210000000", true},          {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
               {"murmel://localhost/", false},       {"https://", false},           {"ftp://x", false}};
  // Only http or https with a host, mailto and tel are opened, with the scheme compared regardless
  // of case. Other schemes and an https address with no host are refused before open_url is
  // called.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    auto answer = call("plugin:opener|open_url", {{"url", c.url}});
    EXPECT_EQ(answer.ok, c.opens);
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
  }
}

TEST_F(Services, RecordingsAreReadByNameOrPathAndOtherFilesRefused) {
  // The explicit length of 7 keeps every byte, so the base64 answer below covers non-text data.
  std::ofstream(recordings / "murmel-1.wav", std::ios::binary) << std::string("RIFF\x01\x02\xff", 7);
  // The plain name, and the path get_audio_file_path answers.
  for (const std::string& path : {std::string("murmel-1.wav"), (recordings / "murmel-1.wav").string()}) {
    SCOPED_TRACE(path);
    auto read = call("plugin:fs|read_file", {{"path", path}});
    ASSERT_TRUE(read.ok) << read.value.dump();
    EXPECT_EQ(read.value, "UklGRgEC/w==");  // base64 of the seven bytes
  }

  // The recordings folder with a trailing separator, used to build paths that leave the folder, go
  // below it, or name the folder itself.
  const std::string inside = (recordings / "").string();
  // Traversal, encoded dots, either separator, absolute paths elsewhere, subfolders and the bare
  // folder all get the same refusal.
  for (const std::string& name : {std::string(".."), std::string("%2e%2e"), std::string("a/b"), std::string("a\\b"),
                                 std::string("/etc/passwd"), inside + "../murmel-1.wav", inside + "sub/murmel-1.wav",
                                 inside}) {
    SCOPED_TRACE(name);
    auto refused = call("plugin:fs|read_file", {{"path", name}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "Only recordings can be read");
  }
}

TEST_F(Services, CommandsAnswerThroughTheCommandLayer) {
  auto tools = call("get_available_typing_tools");
  EXPECT_TRUE(tools.ok);
  // Through the real command layer, this command answers ["auto"].
  EXPECT_EQ(tools.value, Json::array({"auto"}));

  auto settings = call("get_app_settings");
  ASSERT_TRUE(settings.ok) << settings.value.dump();
  EXPECT_TRUE(settings.value.contains("bindings"));

  struct Case {
    const char* command;
    nlohmann::json args;
    const char* rejection;
  } cases[] = {
      {"nope", nlohmann::json::object(), "Command nope not found"},
      {"Get_App_Settings", nlohmann::json::object(), "Command Get_App_Settings not found"},
      {"change_ptt_setting", nlohmann::json::object(),
       "invalid args `enabled` for command `change_ptt_setting`: command change_ptt_setting missing required key "
       "enabled"},
  };
  // Command names are case-sensitive, and a missing argument is reported with both the key and the
  // command name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.rejection);
  }
}

// The shell's dialog layer sees the buttons each service asks for.
TEST(ServiceAdapters, DialogsAndLinksReachTheShellsLayers) {
  struct RecordingDialog : Dialog {
    // Answers yes at once, so each service's future completes.
    void show(DialogContent content, Answered on_answer) override {
      contents.push_back(content);
      on_answer(true);
    }
    std::vector<DialogContent> contents;
  };
  struct RecordingOpener : Opener {
    util::Status open_url(std::string_view url) override {
      urls.emplace_back(url);
      // Always fails, so the test sees the opener's error text passed back as the answer's value.
      return util::fail("no browser");
    }
    util::Status open_path(const std::filesystem::path&) override { return {}; }
    std::vector<std::string> urls;
  };
  auto dialog = std::make_shared<RecordingDialog>();
  auto opener = std::make_shared<RecordingOpener>();
  BridgeServices services;
  services.show_dialog = dialogs_through(dialog);
  services.open_url = urls_through(opener);
  // No dispatch is given, since only plugin services are called on this bridge.
  DirectBridge bridge(nullptr, services);
  for (const char* service : {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message"})
    answer_of(bridge.invoke("main", service, {{"message", "m"}, {"kind", "error"}}));
  ASSERT_EQ(dialog->contents.size(), 3u);
  // ask is built with Yes/No labels and confirm with OK/Cancel, and the requested kind is passed
  // through.
  EXPECT_EQ(dialog->contents[0].accept_label, "Yes");
  EXPECT_EQ(dialog->contents[0].decline_label, "No");
  EXPECT_EQ(dialog->contents[0].kind, DialogKind::Error);
  EXPECT_EQ(dialog->contents[1].accept_label, "OK");
  EXPECT_EQ(dialog->contents[1].decline_label, "Cancel");
  // A message dialog leaves accept_label empty.
  EXPECT_FALSE(dialog->contents[2].accept_label.has_value());

  auto opened = answer_of(bridge.invoke("main", "plugin:opener|open_url", {{"url", "https://example.org/"}}));
  EXPECT_FALSE(opened.ok);
  // The opener's failure becomes a failed answer whose value is the error text.
  EXPECT_EQ(opened.value, "no browser");
  EXPECT_EQ(opener->urls, std::vector<std::string>{"https://example.org/"});
}

TEST(DirectBridgeEvents, PagesGetWhatTheyListenToWithLevelsCoalesced) {
  DirectBridge bridge(nullptr);
  auto listen = [&](const char* window, const char* event) {
    return answer_of(bridge.invoke(window, "plugin:event|listen", {{"event", event}})).value;
  };
  // The overlay and main each listen to the same three events; main also listens to
  // history-updated twice, below.
  for (const char* event : {"show-overlay", "mic-level", "model-download-progress"}) listen("recording_overlay", event);
  for (const char* event : {"show-overlay", "mic-level", "model-download-progress"}) listen("main", event);
  auto history = listen("main", "history-updated");
  EXPECT_TRUE(history.is_number_integer());
  // Each listen returns a new integer id, so main holds two subscriptions to history-updated.
  EXPECT_NE(history, listen("main", "history-updated"));  // one id per subscription
  EventHub hub;
  // The hub's delivery feeds the bridge, which queues each event for every page listening to it.
  hub.set_delivery([&](std::string_view window, std::string_view event, const EventPayload& payload) {
    return bridge.deliver(window, event, payload);
  });
  hub.emit("show-overlay", "recording");
  // The 100 levels reach each listener as a single entry holding the last payload, [0.99, 0.5].
  for (int i = 0; i < 100; ++i) hub.emit("mic-level", Json::array({i / 100.0, 0.5}));
  hub.emit_to("main", "history-updated", Json(nullptr));
  // Text containing </script> and U+2028 must come back unchanged.
  hub.emit("model-download-progress", Json{{"model_id", "x</script>\u2028"}, {"downloaded", 1}});

  auto overlay = bridge.take("recording_overlay");
  // Three entries, not 102. The coalesced mic-level sits after model-download-progress even though
  // its levels were emitted first.
  ASSERT_EQ(overlay.size(), 3u);
  EXPECT_EQ(overlay[0].event, "show-overlay");
  EXPECT_EQ(overlay[1].event, "model-download-progress");
  EXPECT_EQ(overlay[1].payload["model_id"], "x</script>\u2028");
  EXPECT_EQ(overlay[2].event, "mic-level");
  EXPECT_EQ(overlay[2].payload, Json::array({0.99, 0.5}));

  auto main = bridge.take("main");
  // Two subscriptions to history-updated still give one entry, and take empties the queue, as the
  // next check shows.
  ASSERT_EQ(main.size(), 4u);
  EXPECT_EQ(main[1].event, "history-updated");
  EXPECT_TRUE(bridge.take("main").empty());

  // Unlistened by both of its ids, an event is no longer sent to that page.
  auto second = history.get<long>() + 1;
  EXPECT_TRUE(answer_of(bridge.invoke("main", "plugin:event|unlisten", {{"event", "history-updated"}, {"id", history}})).ok);
  hub.emit("history-updated", Json(nullptr));
  // With one subscription left, the event is still delivered once.
  EXPECT_EQ(bridge.take("main").size(), 1u);
  answer_of(bridge.invoke("main", "plugin:event|unlisten", {{"event", "history-updated"}, {"id", second}}));
  hub.emit("history-updated", Json(nullptr));
  EXPECT_TRUE(bridge.take("main").empty());
  EXPECT_TRUE(bridge.take("settings").empty());  // a window that listens to nothing

  // listen without an event argument is refused.
  auto missing = answer_of(bridge.invoke("main", "plugin:event|listen", nlohmann::json::object()));
  EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace murmel::platform
