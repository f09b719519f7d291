#pragma once
// A command layer over a real settings file in a temporary folder, with the
// event hub double and an inline task runtime registered as the shell would.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/command_registry.h"
#include "commands/invoke_handler.h"
#include "platform/app_state.h"
#include "platform/fake/inline_runtime.h"
#include "platform/fake/recording_events.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/app_settings.h"

namespace murmel::commands::test {

// What the page's pending call ends with.
struct Answer {
  bool handled = false;
  bool settled = false;
  bool ok = false;
  Json value;
};

// Collects the settlement of one reply (from any thread).
class AnswerBox {
 public:
  Reply reply(std::string command);
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  Answer answer() const;
  int settlements() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Answer answer_;
  int settlements_ = 0;
};

class CommandFixture {
 public:
  explicit CommandFixture(bool hold_tasks = false);
  ~CommandFixture();

  // Calls through invoke_handler; an unhandled name gets the bridge's answer.
  Answer call(const std::string& command, Args args = Args::object(), const std::string& window = kMainWindow);
  Answer call_bytes(const std::string& command);

  // Stores a record made from the defaults with `fields` (stored JSON form) merged in.
  void store_settings(const nlohmann::json& fields);
  settings::AppSettings stored() const;
  nlohmann::json stored_json() const;
  // The settings file as it is on disk after pending changes are written.
  std::string file_bytes() const;

  platform::fake::TempPaths paths;
  std::filesystem::path settings_file;
  std::shared_ptr<platform::JsonFileStore> store;
  std::shared_ptr<platform::fake::RecordingEvents> events = std::make_shared<platform::fake::RecordingEvents>();
  std::shared_ptr<platform::fake::InlineRuntime> runtime;
  platform::AppState state;
  std::unique_ptr<CommandRegistry> registry;
  CommandHandler handler;
};

}  // namespace murmel::commands::test
