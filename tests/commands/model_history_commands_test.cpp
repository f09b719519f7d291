// The model and history commands through invoke_handler over the real
// catalogue (downloading from a local HTTPS server), the real transcription
// manager and the real history database; calls overlapping on a real pool.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <thread>

#include "managers_fixture.h"
#include "platform/thread_pool_runtime.h"
#include "util/log.h"

namespace murmel::commands::test {
namespace {

namespace fs = std::filesystem;

// The expected keys of a serialised model entry. keys() keeps iteration order, so the test checks
// this exact order as well as the set.
const std::vector<std::string> kModelInfoKeys = {
    "id",           "name",         "description",    "filename",       "url",
    "size_mb",      "is_downloaded", "is_downloading", "partial_size",   "is_directory",
    "engine_type",  "accuracy_score", "speed_score",   "supports_translation", "is_recommended",
    "supported_languages", "supports_language_selection", "is_custom"};

// Returns the object's keys in the order the JSON iterates them.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (const auto& [key, value] : object.items()) out.push_back(key);
  return out;
}

// Checks the wire form of the single catalogue entry, then get_model_info's answers for a known
// id, an unknown id and badly formed arguments.
TEST(ModelCommandsTest, CatalogueEntriesInTheirWireForm) {
  ManagersFixture f;
  auto all = f.call("get_available_models");
  ASSERT_TRUE(all.ok) << all.value.dump();
  ASSERT_EQ(all.value.size(), 1u);
  EXPECT_EQ(keys(all.value[0]), kModelInfoKeys);
  EXPECT_EQ(all.value[0]["engine_type"], "Parakeet");
  // The entry was set to 0.8f. Widened to double it would print extra digits, so the expected
  // "0.8" requires serialisation at float precision.
  EXPECT_EQ(all.value[0]["accuracy_score"].dump(), "0.8");

  EXPECT_EQ(f.call("get_model_info", Args{{"modelId", kTinyModel}}).value, all.value[0]);
  // An unknown id is not an error: the call succeeds with null.
  auto unknown = f.call("get_model_info", Args{{"modelId", "unknown"}});
  EXPECT_TRUE(unknown.ok);
  EXPECT_EQ(unknown.value, Json(nullptr));
  // The snake_case key doesn't match, so decoding reports the camelCase key modelId as missing.
  EXPECT_EQ(f.call("get_model_info", Args{{"model_id", kTinyModel}}).value,
            Json("invalid args `modelId` for command `get_model_info`: command get_model_info missing required key modelId"));
  // rfind(prefix, 0) == 0 is a prefix test, so only the start of the message is fixed, not the
  // detail after "invalid type".
  EXPECT_EQ(f.call("get_model_info", Args{{"modelId", 7}}).value.get<std::string>().rfind(
                "invalid args `modelId` for command `get_model_info`: invalid type", 0),
            0u);
}

// Starts with no selected model and nothing downloaded. set_active_model tells apart a known model
// not yet downloaded from an unknown id.
TEST(ModelCommandsTest, DownloadDeleteAndSelectionAnswers) {
  ManagersFixture f;
  f.store_settings({{"selected_model", ""}});
  EXPECT_EQ(f.call("has_any_models_available").value, Json(false));
  EXPECT_EQ(f.call("get_current_model").value, Json(""));
  EXPECT_EQ(f.call("set_active_model", Args{{"modelId", kTinyModel}}).value,
            Json(std::string("Model not downloaded: ") + kTinyModel));
  EXPECT_EQ(f.call("set_active_model", Args{{"modelId", "nope"}}).value, Json("Model not found: nope"));

  // Downloads from the local server. The answer is null, there is one completion event, and the
  // installed file equals kTinyBody.
  auto download = f.call("download_model", Args{{"modelId", kTinyModel}});
  ASSERT_TRUE(download.ok) << download.value.dump();
  EXPECT_EQ(download.value, Json(nullptr));
  EXPECT_EQ(f.events->count(models::kDownloadCompleteEvent), 1u);
  std::ifstream installed(f.model_manager->models_dir() / "tiny.bin");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}), kTinyBody);
  EXPECT_EQ(f.call("has_any_models_available").value, Json(true));
  EXPECT_EQ(f.call("has_any_models_or_downloads").value, Json(true));

  // Nothing is in the engine: "loading" until a model is there.
  EXPECT_EQ(f.call("get_transcription_model_status").value, Json(nullptr));
  EXPECT_EQ(f.call("is_model_loading").value, Json(true));

  // Cancelling after the download finished still answers null and emits a cancelled event whose
  // payload is the model id.
  auto cancel = f.call("cancel_download", Args{{"modelId", kTinyModel}});
  EXPECT_EQ(cancel.value, Json(nullptr));
  EXPECT_EQ(f.events->payloads(models::kDownloadCancelledEvent), std::vector<platform::EventPayload>{kTinyModel});

  // Deleting removes the file and emits one deletion event. A second delete fails with a string
  // message.
  ASSERT_TRUE(f.call("delete_model", Args{{"modelId", kTinyModel}}).ok);
  EXPECT_FALSE(fs::exists(f.model_manager->models_dir() / "tiny.bin"));
  EXPECT_EQ(f.events->count(models::kModelDeletedEvent), 1u);
  EXPECT_EQ(f.call("has_any_models_available").value, Json(false));
  auto again = f.call("delete_model", Args{{"modelId", kTinyModel}});
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.value.is_string());
}

// The expected list for two rows, newest first. The ids come from the database, so they are passed
// in rather than fixed.
std::string history_entries_json(std::int64_t newer, std::int64_t older) {
  return "[{\"id\":" + std::to_string(newer) +
         ",\"file_name\":\"murmel-200.wav\",\"timestamp\":200,\"saved\":false,\"title\":\"Recording murmel-200.wav\","
         "\"transcription_text\":\"segunda\",\"post_processed_text\":null,\"post_process_prompt\":null},"
         "{\"id\":" + std::to_string(older) +
         ",\"file_name\":\"murmel-100.wav\",\"timestamp\":100,\"saved\":false,\"title\":\"Recording murmel-100.wav\","
         "\"transcription_text\":\"primeira\",\"post_processed_text\":null,\"post_process_prompt\":null}]";
}

TEST(HistoryCommandsTest, EntriesStarsPathsCopiesAndDeletion) {
  ManagersFixture f;
  // The older row is inserted first, so the ordering checked below comes from the timestamps.
  auto older = f.add_history_entry("murmel-100.wav", 100, "primeira");
  auto newer = f.add_history_entry("murmel-200.wav", 200, "segunda");

  auto list = f.call("get_history_entries");
  ASSERT_TRUE(list.ok) << list.value.dump();
  EXPECT_EQ(list.value.dump(), history_entries_json(newer, older));

  ASSERT_TRUE(f.call("toggle_history_entry_saved", Args{{"id", older}}).ok);
  // The older row is second in the list, hence index 1.
  EXPECT_EQ(f.call("get_history_entries").value[1]["saved"], true);
  EXPECT_EQ(f.call("toggle_history_entry_saved", Args{{"id", 999}}).value, Json("Query returned no rows"));
  // A fractional id fails decoding as an integer type.
  EXPECT_EQ(f.call("toggle_history_entry_saved", Args{{"id", 1.5}}).value.get<std::string>().rfind(
                "invalid args `id` for command `toggle_history_entry_saved`: invalid type", 0),
            0u);

  const fs::path recordings = f.history_manager->recordings_dir();
  EXPECT_EQ(f.call("get_audio_file_path", Args{{"fileName", "murmel-100.wav"}}).value,
            Json((recordings / "murmel-100.wav").string()));
  // A parent-directory path, "..", a nested path, a name with a colon and an empty name must all
  // get the same refusal.
  for (const char* hostile : {"../settings_store.json", "..", "a/b.wav", "c:evil.wav", ""})
    EXPECT_EQ(f.call("get_audio_file_path", Args{{"fileName", hostile}}).value, Json("Invalid file path")) << hostile;

  ASSERT_TRUE(f.call("copy_audio_file_to_clipboard", Args{{"fileName", "murmel-200.wav"}}).ok);
  EXPECT_EQ(f.exporter->clipboard(), recordings / "murmel-200.wav");
  // A traversal name in the copy command is answered as a missing file.
  EXPECT_EQ(f.call("copy_audio_file_to_clipboard", Args{{"fileName", "../history.db"}}).value,
            Json("Audio file not found: ../history.db"));

  // Events are cleared, so names() below holds only what the deletion emitted.
  f.events->clear();
  ASSERT_TRUE(f.call("delete_history_entry", Args{{"id", newer}}).ok);
  EXPECT_FALSE(fs::exists(recordings / "murmel-200.wav"));
  EXPECT_EQ(f.events->names(), std::vector<std::string>{history::kHistoryUpdatedEvent});
  EXPECT_EQ(f.call("get_history_entries").value.size(), 1u);
}

// Periods are case-sensitive: "Weeks2" is refused and "weeks2" is stored as given.
TEST(HistoryCommandsTest, RetentionSettingsAreValidatedAndStored) {
  ManagersFixture f;
  EXPECT_EQ(f.call("update_recording_retention_period", Args{{"period", "Weeks2"}}).value,
            Json("Invalid retention period: Weeks2"));
  ASSERT_TRUE(f.call("update_recording_retention_period", Args{{"period", "weeks2"}}).ok);
  EXPECT_EQ(f.stored_json().at("recording_retention_period"), "weeks2");

  ASSERT_TRUE(f.call("update_history_limit", Args{{"limit", 0}}).ok);
  EXPECT_EQ(f.stored_json().at("history_limit"), 0);
  // A negative, a fractional and a string limit all fail at argument decoding, and the stored 0
  // stays unchanged.
  for (const Json& bad : {Json(-1), Json(2.5), Json("5")}) {
    auto answer = f.call("update_history_limit", Args{{"limit", bad}});
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_EQ(answer.value.get<std::string>().rfind("invalid args `limit` for command `update_history_limit`: ", 0), 0u)
        << answer.value;
  }
  EXPECT_EQ(f.stored_json().at("history_limit"), 0);
}

// A download held by the server and a test sound held by the player's clock,
// released in the reverse order of the calls: each call gets its own answer.
TEST(AsyncCommandsTest, OverlappingCallsReleasedInReverseOrderGetTheirOwnReplies) {
  auto clock = std::make_shared<util::ManualClock>();
  // The sound lasts 400 ms on a manual clock, so it stays playing until the test advances time.
  ManagersFixture f(ManagersOptions{std::chrono::milliseconds(400), clock});
  // Two workers let the stalled download and the held sound run at the same time.
  f.state.replace_for_test<platform::TaskRuntime>(std::make_shared<platform::ThreadPoolRuntime>(2));
  // The server holds this response before its headers until release_stalls() is called.
  f.server.route("/tiny.bin", test_support::Route{.body = kTinyBody, .stall_before_head = true});

  AnswerBox download, sound;
  ASSERT_TRUE(f.handler(Invocation{"download_model", Args{{"modelId", kTinyModel}}, kMainWindow,
                                   download.reply("download_model")}));
  ASSERT_TRUE(f.handler(
      Invocation{"play_test_sound", Args{{"soundType", "start"}}, kMainWindow, sound.reply("play_test_sound")}));
  // Waits until the sound is playing and its task is waiting on the clock, so the advance below is
  // the one that releases it.
  ASSERT_TRUE(f.player->wait_for_plays(1));
  ASSERT_TRUE(clock->wait_for_waiters(1));
  EXPECT_FALSE(download.answer().settled);
  EXPECT_FALSE(sound.answer().settled);

  // Exactly one sound length, which lets the sound finish while the download stays stalled.
  clock->advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(sound.wait());
  EXPECT_EQ(sound.answer().value, Json(nullptr));
  EXPECT_FALSE(download.answer().settled);

  f.server.release_stalls();
  ASSERT_TRUE(download.wait(std::chrono::seconds(30)));
  EXPECT_TRUE(download.answer().ok) << download.answer().value.dump();
  EXPECT_EQ(download.answer().value, Json(nullptr));
  EXPECT_EQ(download.settlements() + sound.settlements(), 2);
}

// Without a history manager, the task must reject once. The message names HistoryManager, and an
// error log line names the command.
TEST(AsyncCommandsTest, ATaskWhoseManagerIsMissingStillAnswersOnce) {
  log::Capture log;
  CommandFixture f(true);  // no history manager registered
  AnswerBox box;
  ASSERT_TRUE(f.handler(Invocation{"get_history_entries", Args::object(), kMainWindow, box.reply("get_history_entries")}));
  EXPECT_FALSE(box.answer().settled);  // handled now, answered from the task
  // Runs the queued task on this thread, which is when the reply is settled.
  f.runtime->run_pending();
  EXPECT_EQ(box.settlements(), 1);
  EXPECT_FALSE(box.answer().ok);
  EXPECT_NE(box.answer().value.get<std::string>().find("HistoryManager"), std::string::npos) << box.answer().value;
  EXPECT_TRUE(log.contains(spdlog::level::err, "get_history_entries"));
}

// Asynchronous history-limit changes on a pool and synchronous setters on
// this thread, interleaved: every change survives.
TEST(AsyncCommandsTest, InterleavedHistoryLimitAndSettersLoseNoField) {
  ManagersFixture f;
  // Four workers, so the asynchronous limit updates run at the same time as the synchronous
  // setters on this thread.
  f.state.replace_for_test<platform::TaskRuntime>(std::make_shared<platform::ThreadPoolRuntime>(4));
  constexpr int kCalls = 200;
  std::vector<std::unique_ptr<AnswerBox>> limits;
  std::vector<std::string> words;
  for (int i = 0; i < kCalls; ++i) {
    // Even i queues an asynchronous limit of 1000 + i. Odd i appends one word, stores the whole
    // list and sets push_to_talk to i % 4 == 3.
    if (i % 2 == 0) {
      limits.push_back(std::make_unique<AnswerBox>());
      ASSERT_TRUE(f.handler(Invocation{"update_history_limit", Args{{"limit", 1000 + i}}, kMainWindow,
                                       limits.back()->reply("update_history_limit")}));
    } else {
      words.push_back("palavra" + std::to_string(i));
      auto answer = f.call("update_custom_words", Args{{"words", words}});
      ASSERT_TRUE(answer.ok) << answer.value.dump();
      ASSERT_TRUE(f.call("change_ptt_setting", Args{{"enabled", i % 4 == 3}}).ok);
    }
  }
  // Every queued limit change must be answered, and answered successfully.
  for (auto& box : limits) {
    ASSERT_TRUE(box->wait(std::chrono::seconds(30)));
    EXPECT_TRUE(box->answer().ok) << box->answer().value.dump();
  }
  auto stored = f.stored_json();
  // The full word list (100 words) must survive the interleaved limit writes.
  EXPECT_EQ(stored.at("custom_words"), Json(words));
  EXPECT_EQ(stored.at("push_to_talk"), true);  // the last setter call (i = 199) stored true
  // Pool completion order isn't fixed, so the stored limit can be any submitted value: an even
  // number from 1000 to 1198 (1000 + kCalls - 2).
  const auto limit = stored.at("history_limit").get<int>();
  EXPECT_GE(limit, 1000);
  EXPECT_LE(limit, 1000 + kCalls - 2);
  EXPECT_EQ(limit % 2, 0);
}

}  // namespace
}  // namespace murmel::commands::test
