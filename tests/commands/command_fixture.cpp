/*
 * Builds a command layer for tests. A settings store opened on a file in a temporary app-data
 * folder, the event recorder and an inline task runtime are registered in the app state before the
 * command registry is built from that state. call and call_bytes wrap an Invocation around a reply
 * that writes into an AnswerBox, pass it to the handler, then drain the runtime so deferred work
 * settles before the answer is read. The settings helpers read and write through the same store,
 * and file_bytes flushes it before reading the file.
 */
#include "command_fixture.h"

#include <fstream>
#include <sstream>

#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace murmel::commands::test {

// The reply locks the box, counts every settlement so a double reply is visible, keeps the last ok
// and value, and wakes any waiters. The lambda captures this, so the box must outlive every use of
// the reply.
Reply AnswerBox::reply(std::string command) {
  return Reply(
      [this](bool ok, Json value) {
        std::lock_guard lock(mutex_);
        ++settlements_;
        answer_.settled = true;
        answer_.ok = ok;
        answer_.value = std::move(value);
        changed_.notify_all();
      },
      std::move(command));
}

// Returns false if nothing settles before the timeout. The predicate also covers a settlement that
// happened before the wait began.
bool AnswerBox::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return answer_.settled; });
}

Answer AnswerBox::answer() const {
  std::lock_guard lock(mutex_);
  return answer_;
}

int AnswerBox::settlements() const {
  std::lock_guard lock(mutex_);
  return settlements_;
}

// Members are initialised in header declaration order, so paths exists before settings_file is
// built from it. The store, events and runtime are registered before the registry is made from
// state, and default settings are written last so every fixture starts from a known record.
CommandFixture::CommandFixture(bool hold_tasks)
    : settings_file(*paths.app_data_dir() / settings::kSettingsStoreFile),
      store(platform::JsonFileStore::open(settings_file)),
      runtime(std::make_shared<platform::fake::InlineRuntime>(hold_tasks)) {
  state.manage<platform::Store>(store);
  state.manage<platform::Events>(events);
  state.manage<platform::TaskRuntime>(runtime);
  registry = make_app_command_registry(state);
  handler = registry->command_handler();
  settings::write_settings(*store, settings::default_settings());
}

// Runs tasks still queued at teardown so none outlive the fixture's members.
CommandFixture::~CommandFixture() { runtime->run_pending(); }

Answer CommandFixture::call(const std::string& command, Args args, const std::string& window) {
  AnswerBox box;
  Invocation invocation{command, std::move(args), window, box.reply(command)};
  Answer answer;
  answer.handled = handler(std::move(invocation));
  // An unhandled name settles at once with handled false, settled true and ok false, and the
  // runtime is not drained.
  if (!answer.handled) return Answer{false, true, false, Json(command_not_found_text(command))};
  // Draining here lets commands that finish through the task runtime settle before the box is
  // read.
  runtime->run_pending();
  auto settled = box.answer();
  // The box records only the settlement, so handled is filled in here.
  settled.handled = true;
  return settled;
}

Answer CommandFixture::call_bytes(const std::string& command) {
  AnswerBox box;
  // Sends a fixed three-byte payload from the main window instead of JSON arguments.
  Invocation invocation{command, BytesPayload{1, 2, 3}, kMainWindow, box.reply(command)};
  bool handled = handler(std::move(invocation));
  if (!handled) return Answer{false, true, false, Json(command_not_found_text(command))};
  runtime->run_pending();
  auto settled = box.answer();
  settled.handled = true;
  return settled;
}

// Fields are merged into the JSON form of the defaults, so unlisted keys keep their default
// values. The result is then parsed back, and a record that settings_from_json rejects throws with
// its error.
void CommandFixture::store_settings(const nlohmann::json& fields) {
  auto json = settings::settings_to_json(settings::default_settings());
  for (const auto& [key, value] : fields.items()) json[key] = value;
  auto record = settings::settings_from_json(json);
  if (!record) throw std::runtime_error("bad test settings: " + record.error());
  settings::write_settings(*store, *record);
}

settings::AppSettings CommandFixture::stored() const { return settings::get_settings(*store); }

nlohmann::json CommandFixture::stored_json() const { return settings::settings_to_json(stored()); }

std::string CommandFixture::file_bytes() const {
  (void)store->flush();
  std::ifstream in(settings_file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace murmel::commands::test
