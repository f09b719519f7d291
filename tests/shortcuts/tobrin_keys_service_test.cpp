// The keyboard-hook back-end on the package's simulated hook chain: the
// manager thread's start-up registration, hotkey events reaching the
// coordinator and the actions, its replies and their texts, the bounded
// waits, and many requesters while keys stream.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "keyhook/fake/simulated_hook_chain.h"
#include "keyhook/virtual_keys.h"
#include "shortcut_app.h"
#include "shortcuts/tobrin_keys_state.h"
#include "util/log.h"

namespace murmel::shortcuts {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
namespace vk = tobrin_keys::vk;

// Named after its id, as the registered bindings are.
settings::ShortcutBinding named_binding(std::string id, std::string text) {
  // Builds a binding whose name is its id and whose default and current binding are both the given
  // text.
  settings::ShortcutBinding b;
  b.id = std::move(id);
  b.name = b.id;
  b.default_binding = text;
  b.current_binding = std::move(text);
  return b;
}

class TobrinKeysServiceTest : public ::testing::Test {
 protected:
  // The simulated chain is registered as the app's InputSource before init, so the manager thread
  // installs its hooks there and tap/key_down feed it.
  TobrinKeysServiceTest() : chain_(std::make_shared<tobrin_keys::fake::SimulatedHookChain>()) {
    shell_.app.manage<tobrin_keys::InputSource>(chain_);
  }
  ~TobrinKeysServiceTest() override {
    // The manager thread refers to the app state: stop it while both live.
    if (auto state = shell_.app.try_get<TobrinKeysState>()) state->teardown();
  }

  // Starts the back-end and returns the stored state, which is null if the start failed.
  std::shared_ptr<TobrinKeysState> init() {
    auto started = init_tobrin_keys_shortcuts(shell_.app);
    EXPECT_TRUE(started.ok()) << started.error();
    return shell_.app.try_get<TobrinKeysState>();
  }

  // Presses the keys in order and releases them in reverse. For example, {LControl, Space} gives
  // down LControl, down Space, up Space, up LControl.
  void tap(std::initializer_list<std::uint16_t> keys) {
    for (auto key : keys) chain_->key_down(key);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) chain_->key_up(*it);
  }

  testing::ShortcutApp shell_;
  std::shared_ptr<tobrin_keys::fake::SimulatedHookChain> chain_;
};

// The stored transcribe binding is changed to alt+z before init, so init must take it from the
// settings rather than the default. Cancel is left out at start.
TEST_F(TobrinKeysServiceTest, InitRegistersTheStoredBindingsExceptCancel) {
  shell_.set([](settings::AppSettings& s) { s.bindings["transcribe"].current_binding = "alt+z"; });
  log::Capture log;
  auto state = init();
  ASSERT_TRUE(state);
  // The debug line shows the hotkey parsed from the stored alt+z text.
  EXPECT_TRUE(log.contains(spdlog::level::debug,
                           "Registered tobrin-keys shortcut: transcribe -> Hotkey { modifiers: "
                           "Modifiers(OPT_LEFT | OPT_RIGHT), key: Some(Z) }"));
  EXPECT_FALSE(log.contains("Registered tobrin-keys shortcut: cancel"));
  EXPECT_TRUE(log.contains(spdlog::level::info, "tobrin-keys manager thread started"));
  EXPECT_TRUE(log.contains(spdlog::level::info, "tobrin-keys shortcuts initialized"));

  // "escape" is free until the cancel binding is taken while recording.
  EXPECT_TRUE(send_register_command(*state, named_binding("test", "escape")).ok());
  // alt+z is already held by transcribe, so a second id is refused and the manager's text is
  // passed through unchanged.
  auto taken = send_register_command(*state, named_binding("other", "alt+z"));
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "Failed to register hotkey: Hotkey already registered: Opt+Z (id: HotkeyId(0))");
}

// Repeated key_down events for a held Space must reach the coordinator as one press, and the
// release as one stop.
TEST_F(TobrinKeysServiceTest, LeftCtrlSpaceGivesOnePressAndOneReleaseAtTheCoordinator) {
  shell_.start_coordinator();
  ASSERT_TRUE(init());
  chain_->key_down(vk::LControl);
  chain_->key_down(vk::Space);
  chain_->key_down(vk::Space);  // the system's auto-repeat
  chain_->key_down(vk::Space);
  chain_->key_up(vk::Space);
  chain_->key_up(vk::LControl);
  // Push-to-talk (the default): the press starts, the release stops.
  EXPECT_EQ(shell_.transcribe_->wait_for(2),
            (std::vector<std::string>{"start transcribe ctrl+space", "stop transcribe ctrl+space"}));
  std::this_thread::sleep_for(100ms);  // room for a stray third call
  EXPECT_EQ(shell_.transcribe_->calls().size(), 2u);
}

// Each case sends one register request and compares the reply text. An empty expected error means
// the reply was a success.
TEST_F(TobrinKeysServiceTest, RepliesCarryTheManagersTexts) {
  auto state = init();
  ASSERT_TRUE(state);
  struct Case {
    const char* id;
    const char* text;
    const char* error;  // "" for success
  };
  const Case cases[] = {
      {"test", "ctrl+space", "Failed to register hotkey: Hotkey already registered: Ctrl+Space (id: HotkeyId(0))"},
      {"test", "ctrl+nokey", "Failed to parse hotkey 'ctrl+nokey': Unknown key: nokey"},
      {"test", "ctrl_left+space", ""},  // other modifier bits than transcribe's ctrl+space
  };
  for (const auto& c : cases) {
    auto done = send_register_command(*state, named_binding(c.id, c.text));
    // The failing text is printed with the binding so the failing case can be told apart.
    EXPECT_EQ(done.ok() ? "" : done.error(), std::string(c.error)) << c.text;
  }
  // Unregistering what was never registered, or twice, is a success.
  EXPECT_TRUE(send_unregister_command(*state, "never").ok());
  EXPECT_TRUE(send_unregister_command(*state, "test").ok());
  EXPECT_TRUE(send_unregister_command(*state, "test").ok());
}

// Registering an id a second time swaps its hotkey: the old key no longer fires the action and is
// free for other ids.
TEST_F(TobrinKeysServiceTest, ReRegisteringABindingReleasesItsEarlierHotkey) {
  auto state = init();
  ASSERT_TRUE(state);
  ASSERT_TRUE(send_register_command(*state, named_binding("test", "f5")).ok());
  ASSERT_TRUE(send_register_command(*state, named_binding("test", "f6")).ok());
  tap({vk::F1 + 4});  // F5: no longer the binding's
  tap({vk::F1 + 5});  // F6
  // Only the F6 tap reaches the action; the F5 tap before it produced nothing.
  EXPECT_EQ(shell_.test_->wait_for(2), (std::vector<std::string>{"start test f6", "stop test f6"}));
  // F5 is free for another binding, and one Unregister removes the binding.
  EXPECT_TRUE(send_register_command(*state, named_binding("other", "f5")).ok());
  ASSERT_TRUE(send_unregister_command(*state, "test").ok());
  tap({vk::F1 + 5});
  tap({vk::F1 + 4});  // now "other": no action, a warning
  std::this_thread::sleep_for(100ms);
  // After the Unregister, neither the F6 tap nor the F5 tap (now bound to "other") adds a call to
  // the test action.
  EXPECT_EQ(shell_.test_->calls().size(), 2u);
}

// After teardown, requests fail at the send step with their own texts instead of waiting for a
// reply.
TEST_F(TobrinKeysServiceTest, RequestsFailOnceTheManagerThreadHasEnded) {
  auto state = init();
  ASSERT_TRUE(state);
  log::Capture log;
  state->teardown();
  EXPECT_TRUE(log.contains(spdlog::level::info, "tobrin-keys manager thread shutting down"));
  EXPECT_TRUE(log.contains(spdlog::level::info, "tobrin-keys manager thread stopped"));
  auto reg = send_register_command(*state, named_binding("test", "f5"));
  ASSERT_FALSE(reg.ok());
  EXPECT_EQ(reg.error(), "Failed to send register command");
  auto unreg = send_unregister_command(*state, "transcribe");
  ASSERT_FALSE(unreg.ok());
  EXPECT_EQ(unreg.error(), "Failed to send unregister command");
}

// An action that runs on the manager thread (through the routing) and asks
// the manager for something.
class AskingAction final : public pipeline::ShortcutAction {
 public:
  // The callback runs on each press (start); releases (stop) do nothing.
  explicit AskingAction(std::function<void()> ask) : ask_(std::move(ask)) {}
  void start(platform::AppState&, const std::string&, const std::string&) override { ask_(); }
  void stop(platform::AppState&, const std::string&, const std::string&) override {}

 private:
  std::function<void()> ask_;
};

// A register request made from inside an action that runs on the manager thread must fail at once
// rather than wait for a reply that same thread would have to produce.
TEST_F(TobrinKeysServiceTest, ARequestFromTheManagerThreadFailsAtOnce) {
  auto state = init();
  ASSERT_TRUE(state);
  std::mutex mutex;
  std::optional<util::Status> inner;
  // Only "test" is mapped, to an action that sends a register request from the manager thread.
  shell_.app.replace_for_test(std::make_shared<pipeline::ActionMap>(std::vector<pipeline::ActionMap::Entry>{
      {"test", std::make_shared<AskingAction>([&] {
         auto status = send_register_command(*state, named_binding("cancel", "escape"));
         // The result is written on the manager thread and read by the test thread, so both sides
         // take the mutex.
         std::lock_guard lock(mutex);
         inner = status;
       })}}));
  ASSERT_TRUE(send_register_command(*state, named_binding("test", "f5")).ok());
  tap({vk::F1 + 4});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return inner.has_value();
  }));
  ASSERT_FALSE(inner->ok());
  EXPECT_EQ(inner->error(), "Cannot send register command from the tobrin-keys manager thread");
  // The manager still serves others.
  EXPECT_TRUE(send_register_command(*state, named_binding("cancel", "escape")).ok());
}

// The manager thread is held inside an action while a request is sent. The request gives up after
// a bounded wait, and once the thread is free it does not carry the abandoned request out.
TEST_F(TobrinKeysServiceTest, ARequestWaitsAtMostFiveSecondsAndIsSkippedOnceAbandoned) {
  auto state = init();
  ASSERT_TRUE(state);
  // An action that keeps the manager thread busy until released.
  std::promise<void> release;
  // A shared_future is copyable, which std::function requires of the lambda; a plain future is
  // move-only.
  auto released = release.get_future().share();
  std::atomic<bool> busy{false};
  shell_.app.replace_for_test(std::make_shared<pipeline::ActionMap>(std::vector<pipeline::ActionMap::Entry>{
      {"test", std::make_shared<AskingAction>([&, released] {
         busy = true;
         released.wait();
       })}}));
  ASSERT_TRUE(send_register_command(*state, named_binding("test", "f5")).ok());
  // A press without a release, so the action's start blocks the manager thread inside
  // released.wait().
  chain_->key_down(vk::F1 + 4);
  ASSERT_TRUE(eventually([&] { return busy.load(); }));

  log::Capture log;
  // No reply can come while the thread is blocked, so this request returns the receive failure
  // after its bounded wait.
  auto waited = send_register_command(*state, named_binding("late", "f6"));
  ASSERT_FALSE(waited.ok());
  EXPECT_EQ(waited.error(), "Failed to receive register response");

  // Unblocks the manager thread. The queued "late" request has already been abandoned by its
  // sender, so it is dropped and never registers F6.
  release.set_value();
  chain_->key_up(vk::F1 + 4);
  // The abandoned request never took effect: F6 is free.
  EXPECT_TRUE(send_register_command(*state, named_binding("other", "f6")).ok());
  EXPECT_FALSE(log.contains("Registered tobrin-keys shortcut: late"));
}

// The simulated chain fails the next keyboard-hook install. Init returns that error with its
// prefix and stores no state.
TEST_F(TobrinKeysServiceTest, AnInstallFailureReachesInitAndRegistersNoState) {
  chain_->fail_next_install(tobrin_keys::HookKind::Keyboard, "Access is denied. (os error 5)");
  auto started = init_tobrin_keys_shortcuts(shell_.app);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "Failed to install keyboard hook: Access is denied. (os error 5)");
  EXPECT_FALSE(shell_.app.try_get<TobrinKeysState>());
  // A later start that succeeds registers the state.
  EXPECT_TRUE(init());
}

// A second init succeeds but keeps the first state. The log shows a manager thread being shut
// down, and the first manager still holds the transcribe binding.
TEST_F(TobrinKeysServiceTest, ASecondInitKeepsTheFirstState) {
  auto first = init();
  ASSERT_TRUE(first);
  log::Capture log;
  ASSERT_TRUE(init_tobrin_keys_shortcuts(shell_.app).ok());
  EXPECT_EQ(shell_.app.try_get<TobrinKeysState>(), first);
  EXPECT_TRUE(log.contains(spdlog::level::info, "tobrin-keys manager thread shutting down"));
  EXPECT_TRUE(log.contains(spdlog::level::info, "tobrin-keys shortcuts initialized"));
  // The first manager still holds transcribe.
  auto taken = send_register_command(*first, named_binding("test", "ctrl+space"));
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "Failed to register hotkey: Hotkey already registered: Ctrl+Space (id: HotkeyId(0))");
}

// Eight threads each make 25 register/unregister rounds, 400 replies in all, while another thread
// sends 5000 down/up pairs (10000 key events).
TEST_F(TobrinKeysServiceTest, EightRequestersWhileTenThousandKeysStream) {
  auto state = init();
  ASSERT_TRUE(state);
  std::atomic<bool> streaming{true};
  std::jthread keys([&] {
    for (int i = 0; i < 5000; ++i) {
      // Cycles through the 26 consecutive codes starting at KeyA.
      chain_->key_down(static_cast<std::uint16_t>(vk::KeyA + i % 26));
      chain_->key_up(static_cast<std::uint16_t>(vk::KeyA + i % 26));
    }
    streaming = false;
  });
  std::atomic<int> answered{0};
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  {
    // Kept in its own scope so that every requester jthread joins at the closing brace, before the
    // counts are read.
    std::vector<std::jthread> requesters;
    for (int t = 0; t < 8; ++t) {
      requesters.emplace_back([&, t] {
        const std::string id = "binding" + std::to_string(t);
        // Thread t binds f(t+1), f1 to f8, so no two threads ever compete for a combination. Every
        // reply is therefore expected to succeed.
        const std::string text = "f" + std::to_string(t + 1);  // one combination per thread
        for (int round = 0; round < 25; ++round) {
          for (auto done : {send_register_command(*state, named_binding(id, text)), send_unregister_command(*state, id)}) {
            ++answered;
            if (!done) {
              std::lock_guard lock(failures_mutex);
              failures.push_back(done.error());
            }
          }
        }
      });
    }
  }
  // The key stream ends before the results are checked, so no key events are still being sent
  // afterwards.
  keys.join();
  EXPECT_EQ(answered.load(), 8 * 25 * 2);
  EXPECT_TRUE(failures.empty()) << failures.front();
}

}  // namespace
}  // namespace murmel::shortcuts
