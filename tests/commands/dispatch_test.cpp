// Dispatch: replies settled exactly once, asynchronous bodies on the task
// runtime, synchronous ones on the main thread, and concurrent setters.
#include <gtest/gtest.h>

#include <barrier>
#include <future>
#include <thread>

#include "command_fixture.h"
#include "commands/make_command.h"
#include "platform/fake/manual_main_loop.h"
#include "platform/thread_pool_runtime.h"
#include "util/log.h"

namespace murmel::commands::test {
namespace {

// A Reply destroyed without being settled must still answer exactly once. The answer is the
// kReplyDroppedText rejection, and an error log line names the command.
TEST(ReplyTest, DroppedUnsettledRejectsOnceAndLogs) {
  log::Capture log;
  AnswerBox box;
  { Reply reply = box.reply("get_thing"); }
  EXPECT_EQ(box.settlements(), 1);
  EXPECT_FALSE(box.answer().ok);
  EXPECT_EQ(box.answer().value, Json(kReplyDroppedText));
  EXPECT_TRUE(log.contains(spdlog::level::err, "get_thing"));
}

// Only the first settlement counts. The reject after resolve, the moved-from objects and the
// move-assigned one being destroyed at scope end must not add a second answer.
TEST(ReplyTest, SecondSettlementAndMovesDoNotAnswerAgain) {
  AnswerBox box;
  {
    Reply reply = box.reply("x");
    Reply moved = std::move(reply);
    moved.resolve(Json(1));
    moved.reject(Json("late"));
    // other starts empty, then takes over a reply that is already settled.
    Reply other;
    other = std::move(moved);
  }
  EXPECT_EQ(box.settlements(), 1);
  EXPECT_TRUE(box.answer().ok);
  EXPECT_EQ(box.answer().value, Json(1));
}

// Test bodies: a gate per call, released by the test in any order.
struct Gates {
  std::mutex mutex;
  std::map<std::string, std::shared_future<void>> open;
};
// A function-local static, so every test body on any pool thread shares one map. Its construction
// is thread-safe under C++11.
Gates& gates() {
  static Gates g;
  return g;
}
// Looks up the gate under the lock but waits outside it. Waiting while holding the mutex would
// block other calls from finding their own gates. at() throws if the test registered no gate for
// this text.
util::Result<std::string> gated_echo(const AppHandle&, std::string text) {
  std::shared_future<void> gate;
  {
    std::lock_guard lock(gates().mutex);
    // The shared_future is copied out, so the wait no longer touches the map.
    gate = gates().open.at(text);
  }
  gate.wait();
  return text;
}
// Throws instead of returning a status, to exercise the handler's exception path.
util::Status throwing_body(const AppHandle&, bool) { throw std::runtime_error("disk on fire"); }
// Returns a hash of the calling thread's id, so a test can compare where the body ran against its
// own thread.
std::string where_am_i(const AppHandle&) {
  return std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// Two pool workers let both gated bodies block at once. With one worker, the second call couldn't
// start while the first waits, and releasing the second gate first would never settle it.
TEST(DispatchTest, AsyncCallsReleasedInReverseOrderGetTheirOwnReplies) {
  platform::AppState state;
  state.manage<platform::TaskRuntime>(std::make_shared<platform::ThreadPoolRuntime>(2));
  InvokeHandler handler(state, {make_command<&gated_echo>("gated_echo", Execution::Async, {"text"})});
  std::promise<void> first_gate, second_gate;
  {
    // The gates are registered before the calls, so each body's lookup finds its entry.
    std::lock_guard lock(gates().mutex);
    gates().open["first"] = first_gate.get_future().share();
    gates().open["second"] = second_gate.get_future().share();
  }
  AnswerBox first, second;
  ASSERT_TRUE(handler(Invocation{"gated_echo", Args{{"text", "first"}}, kMainWindow, first.reply("gated_echo")}));
  ASSERT_TRUE(handler(Invocation{"gated_echo", Args{{"text", "second"}}, kMainWindow, second.reply("gated_echo")}));
  EXPECT_FALSE(first.answer().settled);  // handled at once, answered later

  // The second call is released first. This shows answers follow their own invocation, not the
  // order of submission.
  second_gate.set_value();
  ASSERT_TRUE(second.wait());
  EXPECT_FALSE(first.answer().settled);
  first_gate.set_value();
  ASSERT_TRUE(first.wait());
  EXPECT_EQ(first.answer().value, Json("first"));
  EXPECT_EQ(second.answer().value, Json("second"));
  EXPECT_EQ(first.settlements() + second.settlements(), 2);
}

// The arguments lack "text", and the failure must come from inside the task. The reply stays
// unsettled until run_pending runs the queued task on this thread.
TEST(DispatchTest, AsyncDecodingFailureRejectsFromTheTask) {
  platform::AppState state;
  auto runtime = std::make_shared<platform::fake::InlineRuntime>(true);
  state.manage<platform::TaskRuntime>(runtime);
  InvokeHandler handler(state, {make_command<&gated_echo>("gated_echo", Execution::Async, {"text"})});
  AnswerBox box;
  ASSERT_TRUE(handler(Invocation{"gated_echo", Args::object(), kMainWindow, box.reply("gated_echo")}));
  EXPECT_FALSE(box.answer().settled);
  runtime->run_pending();
  EXPECT_EQ(box.answer().value,
            Json("invalid args `text` for command `gated_echo`: command gated_echo missing required key text"));
}

// The body runs synchronously with no main loop managed, so the test expects the single rejection,
// carrying the exception text, by the time handler returns.
TEST(DispatchTest, ThrowingBodyStillAnswersExactlyOnce) {
  log::Capture log;
  platform::AppState state;
  InvokeHandler handler(state, {make_command<&throwing_body>("throwing_body", Execution::Sync, {"flag"})});
  AnswerBox box;
  ASSERT_TRUE(handler(Invocation{"throwing_body", Args{{"flag", true}}, kMainWindow, box.reply("throwing_body")}));
  EXPECT_EQ(box.settlements(), 1);
  EXPECT_FALSE(box.answer().ok);
  EXPECT_NE(box.answer().value.get<std::string>().find("disk on fire"), std::string::npos);
  EXPECT_TRUE(log.contains(spdlog::level::err, "disk on fire"));
}

// app_commands() is the full registry. change_ptt_setting needs a settings store, and its
// rejection must name a type containing "Store".
TEST(DispatchTest, MissingManagerRejectsNamingTheType) {
  platform::AppState state;  // no settings store registered
  InvokeHandler handler(state, app_commands());
  AnswerBox box;
  ASSERT_TRUE(handler(Invocation{"change_ptt_setting", Args{{"enabled", true}}, kMainWindow, box.reply("x")}));
  EXPECT_FALSE(box.answer().ok);
  EXPECT_NE(box.answer().value.get<std::string>().find("Store"), std::string::npos);
}

// The call comes from a second thread, so the job is posted to the manual loop and nothing is
// answered until run_pending runs it here. The hash then matches this test thread's.
TEST(DispatchTest, SyncCallFromAnotherThreadRunsOnTheMainThread) {
  platform::AppState state;
  auto loop = std::make_shared<platform::ManualMainLoop>();
  state.manage<platform::MainLoop>(loop);
  InvokeHandler handler(state, {make_command<&where_am_i>("where_am_i", Execution::Sync)});
  AnswerBox box;
  std::thread([&] { EXPECT_TRUE(handler(Invocation{"where_am_i", Args::object(), kMainWindow, box.reply("w")})); })
      .join();
  EXPECT_FALSE(box.answer().settled);
  EXPECT_EQ(loop->run_pending(), 1u);
  EXPECT_EQ(box.answer().value, Json(where_am_i(AppHandle{state})));

  // A loop that has ended drops the job; the call is still answered.
  loop->fail_posts(true);
  // Posting now fails. The reply must still be settled once, as a rejection.
  AnswerBox dropped;
  std::thread([&] { handler(Invocation{"where_am_i", Args::object(), kMainWindow, dropped.reply("w")}); }).join();
  EXPECT_EQ(dropped.settlements(), 1);
  EXPECT_FALSE(dropped.answer().ok);
}

TEST(DispatchTest, ConcurrentSettersLoseNoField) {
  CommandFixture f;
  constexpr int kRounds = 50;
  const std::vector<std::pair<std::string, std::string>> setters = {
      {"change_ptt_setting", "push_to_talk"},
      {"change_audio_feedback_setting", "audio_feedback"},
      {"change_auto_submit_setting", "auto_submit"},
      {"change_mute_while_recording_setting", "mute_while_recording"}};
  // All four threads wait here and then start together, so their setter calls overlap as much as
  // possible.
  std::barrier start(static_cast<std::ptrdiff_t>(setters.size()));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (const auto& [command, field] : setters) {
    // Copies the command name, so each thread owns its string.
    threads.emplace_back([&, command = command] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        // Ends on true for every field (the defaults of three of them are false).
        AnswerBox box;
        // The handler's return value is ignored. The answer is read straight after, so each setter
        // is expected to have settled by then.
        f.handler(Invocation{command, Args{{"enabled", i % 2 == 1}}, kMainWindow, box.reply(command)});
        // An atomic, since all four threads may count failures.
        if (!box.answer().ok) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto stored = f.stored_json();
  // Each field must hold true. A lost read-modify-write would leave one at an earlier value.
  for (const auto& [command, field] : setters) EXPECT_EQ(stored.at(field), true) << field;
}

}  // namespace
}  // namespace murmel::commands::test
