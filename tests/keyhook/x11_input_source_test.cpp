// The X11 source under a private Xvfb: keys and buttons sent with xdotool
// (XTest) arrive as low-level hook records, and a hotkey registered with the
// matcher is pressed and released through it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "keyhook/hotkey_manager.h"
#include "keyhook/virtual_keys.h"
#include "keyhook/x11_input_source.h"
#include "keyhook_test_support.h"
#include "silent_display_server.h"
#include "vanishing_keyboard.h"
#include "xvfb_server.h"

namespace tobrin_keys {
namespace {

using testing_x11::run_xdotool;
using testing_x11::XvfbServer;

// One keyboard hook call as recorded; the defaulted == compares message, virtual key and masked
// flags, so an expected list must match every record exactly and in order.
struct KeyRecord {
  KeyMessage message;
  std::uint32_t vk;
  std::uint32_t flags;  // extended, injected, alt-down and up bits only
  friend bool operator==(const KeyRecord&, const KeyRecord&) = default;
};

// gtest picks this overload by argument lookup to print records in a failed comparison, in hex so
// the flag bits can be read off.
void PrintTo(const KeyRecord& r, std::ostream* os) {
  *os << "msg 0x" << std::hex << static_cast<std::uint32_t>(r.message) << " vk 0x" << r.vk << " flags 0x" << r.flags;
}

// One mouse hook call; the tests expect mouse_data to carry the X button number in its high word
// for XDown and XUp and 0 for the other buttons.
struct MouseRec {
  MouseMessage message;
  std::uint32_t mouse_data;
  std::uint32_t flags;
  friend bool operator==(const MouseRec&, const MouseRec&) = default;
};

void PrintTo(const MouseRec& r, std::ostream* os) {
  *os << "msg 0x" << std::hex << static_cast<std::uint32_t>(r.message) << " data 0x" << r.mouse_data << " flags 0x"
      << r.flags;
}

// Installs the source's hooks on a thread of its own and records what they get.
class RecordingHooks final : public HookProcedures {
 public:
  // The hooks are installed and pumped on thread_, and the constructor blocks until that thread
  // has set ready_, so error() is final once construction returns: empty on success, the failure
  // text otherwise.
  explicit RecordingHooks(std::shared_ptr<InputSource> source) {
    thread_ = std::jthread([this, source](std::stop_token stop) {
      auto installed = source->install(*this);
      std::unique_ptr<HookSession> session;
      {
        std::lock_guard lock(mutex_);
        if (auto* failure = std::get_if<InstallFailure>(&installed)) {
          error_ = failure->error;
        } else {
          // The session belongs to the thread alone and is destroyed when the lambda returns,
          // after the pump loop.
          session = std::move(std::get<std::unique_ptr<HookSession>>(installed));
        }
        ready_ = true;
      }
      changed_.notify_all();
      // The loop ends when jthread's destructor requests a stop or pump reports Quit; the 10 ms
      // bound on each pump keeps a stop request from waiting longer than that. After an install
      // failure session is null and the thread ends at once.
      while (session && !stop.stop_requested()) {
        if (session->pump(std::chrono::milliseconds(10)) == PumpResult::Quit) break;
      }
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }

  const std::string& error() const { return error_; }

  // A record held in keyboard_hook_proc would keep the thread from finishing, and thread_'s
  // destructor joins it, so the hold is let go first.
  ~RecordingHooks() override { release_held_key(); }

  HookVerdict keyboard_hook_proc(KeyMessage message, const KeyboardRecord& r) override {
    std::unique_lock lock(mutex_);
    // Other flag bits are dropped, so bits the expected lists do not name cannot make records
    // unequal.
    keys_.push_back({message, r.vk_code, r.flags & (kKeyFlagExtended | kKeyFlagInjected | kKeyFlagAltDown | kKeyFlagUp)});
    times_.push_back(r.time);
    changed_.notify_all();
    // The hold is one-shot: hold_next_ is cleared here, so only the first record after
    // hold_next_key() blocks.
    if (hold_next_) {
      // Keeps the listener thread busy here, as a slow hook would.
      hold_next_ = false;
      holding_ = true;
      changed_.notify_all();
      // wait releases mutex_ while blocked, so release_held_key on the test thread can take the
      // lock and clear holding_.
      changed_.wait(lock, [&] { return !holding_; });
    }
    return HookVerdict::PassOn;
  }

  // The next keyboard record is held in the hook until release_held_key().
  void hold_next_key() {
    std::lock_guard lock(mutex_);
    hold_next_ = true;
  }
  // False when no record reached the hold within 10 s.
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_; });
  }
  void release_held_key() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }

  HookVerdict mouse_hook_proc(MouseMessage message, const MouseRecord& r) override {
    std::lock_guard lock(mutex_);
    mice_.push_back({message, r.mouse_data, r.flags});
    changed_.notify_all();
    return HookVerdict::PassOn;
  }

  // Waits up to 10 s for at least count records and returns a copy of all of them either way, so a
  // shortfall shows as a failed comparison instead of a hang.
  std::vector<KeyRecord> wait_keys(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return keys_.size() >= count; });
    return keys_;
  }

  std::vector<MouseRec> wait_mice(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return mice_.size() >= count; });
    return mice_;
  }

  // Hook times, in the same order as the key records.
  std::vector<std::uint32_t> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool hold_next_ = false;
  bool holding_ = false;
  std::string error_;
  std::vector<KeyRecord> keys_;
  std::vector<std::uint32_t> times_;
  std::vector<MouseRec> mice_;
  std::jthread thread_;  // last: joined before the records go
};

class X11InputSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }

  std::shared_ptr<InputSource> source() {
    X11SourceOptions options;
    options.display = server_.display();
    // Every environment lookup yields nothing, so Wayland variables in the test process cannot
    // make the source refuse; only options.display picks the server.
    options.getenv = [](const char*) -> const char* { return nullptr; };
    return make_x11_input_source(options);
  }

  void xdotool(const std::vector<std::string>& args) { ASSERT_EQ(run_xdotool(server_.display(), args), 0); }

  XvfbServer server_;
};

constexpr std::uint32_t kInj = kKeyFlagInjected;
constexpr std::uint32_t kExt = kKeyFlagExtended;
constexpr std::uint32_t kUp = kKeyFlagUp;
constexpr std::uint32_t kAlt = kKeyFlagAltDown;
constexpr auto Down = KeyMessage::KeyDown;
constexpr auto Up = KeyMessage::KeyUp;

TEST_F(X11InputSourceTest, KeysSentThroughXTestArriveWithTheirVirtualKeyCodesAndFlags) {
  RecordingHooks hooks(source());
  ASSERT_EQ(hooks.error(), "");
  std::vector<testing_x11::KeySend> sends;
  // Appends a press and then a release of one keysym.
  auto tap = [&](const char* keysym) {
    sends.push_back({keysym, true});
    sends.push_back({keysym, false});
  };
  sends.push_back({"Control_L", true});
  tap("space");
  sends.push_back({"Control_L", false});
  for (const char* k : {"KP_Enter", "Return", "Super_L", "Control_R", "Alt_L", "a", "F5", "BackSpace", "Delete",
                        "KP_Add", "minus", "Shift_R", "Left", "KP_Home"}) {
    tap(k);
  }
  ASSERT_EQ(testing_x11::send_keys(server_.display(), sends), "");
  // KP_Enter and Return both map to vk::Return and differ only in the extended bit; every record
  // carries kInj because XTest made it.
  std::vector<KeyRecord> expected = {
      {Down, vk::LControl, kInj},         {Down, vk::Space, kInj},           {Up, vk::Space, kInj | kUp},
      {Up, vk::LControl, kInj | kUp},     {Down, vk::Return, kInj | kExt},   {Up, vk::Return, kInj | kExt | kUp},
      {Down, vk::Return, kInj},           {Up, vk::Return, kInj | kUp},      {Down, vk::LWin, kInj | kExt},
      {Up, vk::LWin, kInj | kExt | kUp},  {Down, vk::RControl, kInj | kExt}, {Up, vk::RControl, kInj | kExt | kUp},
      // Alt's own transitions come as system keys.
      {KeyMessage::SysKeyDown, vk::LMenu, kInj | kAlt}, {KeyMessage::SysKeyUp, vk::LMenu, kInj | kUp},
      {Down, vk::letter('A'), kInj},      {Up, vk::letter('A'), kInj | kUp},
      {Down, vk::function(5), kInj},      {Up, vk::function(5), kInj | kUp},
      {Down, vk::Back, kInj},             {Up, vk::Back, kInj | kUp},
      {Down, vk::Delete, kInj | kExt},    {Up, vk::Delete, kInj | kExt | kUp},
      {Down, vk::Add, kInj},              {Up, vk::Add, kInj | kUp},
      {Down, vk::OemMinus, kInj},         {Up, vk::OemMinus, kInj | kUp},
      {Down, vk::RShift, kInj},           {Up, vk::RShift, kInj | kUp},
      {Down, vk::Left, kInj | kExt},      {Up, vk::Left, kInj | kExt | kUp},
      // The number pad without Num Lock gives the navigation codes, not extended.
      {Down, vk::Home, kInj},             {Up, vk::Home, kInj | kUp},
  };
  // wait_keys returns every record so far, so an extra one that has already arrived also fails the
  // comparison.
  EXPECT_EQ(hooks.wait_keys(expected.size()), expected);
  // With Num Lock on, the same key is the number pad's 7.
  ASSERT_EQ(testing_x11::send_keys(server_.display(), {{"Num_Lock", true}, {"Num_Lock", false}, {"KP_Home", true},
                                                       {"KP_Home", false}}),
            "");
  // expected grows instead of being rebuilt, because wait_keys returns all records since the hooks
  // were installed.
  for (const KeyRecord& r : std::vector<KeyRecord>{{Down, vk::NumLock, kInj | kExt}, {Up, vk::NumLock, kInj | kExt | kUp},
                                                   {Down, vk::numpad(7), kInj}, {Up, vk::numpad(7), kInj | kUp}}) {
    expected.push_back(r);
  }
  EXPECT_EQ(hooks.wait_keys(expected.size()), expected);
  // xdotool types through the same XTest device; plain keys come as they are.
  xdotool({"key", "KP_Enter", "slash"});
  for (const KeyRecord& r : std::vector<KeyRecord>{{Down, vk::Return, kInj | kExt}, {Up, vk::Return, kInj | kExt | kUp},
                                                   {Down, vk::Oem2, kInj}, {Up, vk::Oem2, kInj | kUp}}) {
    expected.push_back(r);
  }
  EXPECT_EQ(hooks.wait_keys(expected.size()), expected);
  // Each record's time must be no earlier than the one before, across all three batches.
  auto times = hooks.times();
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(X11InputSourceTest, MouseButtonsArriveAndTheWheelDoesNot) {
  RecordingHooks hooks(source());
  ASSERT_EQ(hooks.error(), "");
  // Buttons 4 and 5 are the wheel; they are clicked between 1 and 2, so any record made for them
  // would sit inside the expected list and break it. Buttons 8 and 9 should come out as the two X
  // buttons.
  xdotool({"click", "1", "click", "4", "click", "5", "click", "2", "click", "3", "click", "8", "click", "9"});
  constexpr std::uint32_t x1 = kXButton1 << 16, x2 = kXButton2 << 16, inj = kMouseFlagInjected;
  std::vector<MouseRec> expected = {
      {MouseMessage::LeftDown, 0, inj},    {MouseMessage::LeftUp, 0, inj},   {MouseMessage::MiddleDown, 0, inj},
      {MouseMessage::MiddleUp, 0, inj},    {MouseMessage::RightDown, 0, inj}, {MouseMessage::RightUp, 0, inj},
      {MouseMessage::XDown, x1, inj},      {MouseMessage::XUp, x1, inj},      {MouseMessage::XDown, x2, inj},
      {MouseMessage::XUp, x2, inj},
  };
  EXPECT_EQ(hooks.wait_mice(expected.size()), expected);
}

TEST_F(X11InputSourceTest, ARegisteredHotkeyIsPressedAndReleasedButNotSwallowed) {
  std::vector<std::string> warnings;
  std::mutex log_mutex;
  LogTap tap([&](const std::string& m) {
    std::lock_guard lock(log_mutex);
    warnings.push_back(m);
  });
  // Creating the manager over this source must log exactly one warning containing "only watches"
  // and report can_swallow false: hotkeys are seen but the keys still reach other programs.
  auto manager = HotkeyManager::create(source());
  ASSERT_TRUE(manager) << manager.error();
  EXPECT_FALSE(manager->can_swallow());
  {
    std::lock_guard lock(log_mutex);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("only watches"), std::string::npos) << warnings[0];
  }
  auto id = manager->register_hotkey(hk("ctrl+space"));
  ASSERT_TRUE(id);
  // Right Control is pressed, so the test also shows that the ctrl of ctrl+space matches either
  // Control key.
  xdotool({"keydown", "Control_R", "key", "space", "keyup", "Control_R"});
  std::vector<HotkeyEvent> events;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for up to 10 s until two events have come; a missing one leaves the vector short and
  // fails below.
  while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    if (auto e = manager->try_recv()) {
      events.push_back(*e);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(events, (std::vector<HotkeyEvent>{{id.value(), KeyState::Pressed}, {id.value(), KeyState::Released}}));
}

TEST_F(X11InputSourceTest, AKeyboardGoneRightAfterItsFirstKeyIsSurvived) {
  RecordingHooks hooks(source());
  ASSERT_EQ(hooks.error(), "");
  // The press of 'a' will block the listener inside the hook until release_held_key, and
  // wait_until_held confirms it is blocked.
  hooks.hold_next_key();
  ASSERT_EQ(testing_x11::send_keys(server_.display(), {{"a", true}}), "");
  ASSERT_TRUE(hooks.wait_until_held());
  // While the listener is busy with that key, a keyboard appears, types one
  // key and is gone before the listener gets to its key.
  ASSERT_EQ(testing_x11::type_on_vanishing_keyboard(server_.display(), "b"), "");
  hooks.release_held_key();
  ASSERT_EQ(testing_x11::send_keys(server_.display(), {{"a", false}, {"c", true}, {"c", false}}), "");
  std::vector<std::pair<std::uint32_t, bool>> seen;
  // Only key and direction are compared; b's press and release are expected between a's, in server
  // order, though their device is gone by the time they are handled.
  for (const KeyRecord& r : hooks.wait_keys(6)) seen.emplace_back(r.vk, (r.flags & kUp) != 0);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, bool>>{{vk::letter('A'), false},
                                                               {vk::letter('B'), false},
                                                               {vk::letter('B'), true},
                                                               {vk::letter('A'), true},
                                                               {vk::letter('C'), false},
                                                               {vk::letter('C'), true}}));
}

TEST_F(X11InputSourceTest, OurOwnXTestKeysPressNoHotkeyWhileAnotherProgramsDo) {
  // The keys our simulator has in flight (X keycode, press), taken off as the listener meets them.
  struct InFlight {
    std::mutex mutex;
    std::multiset<std::pair<std::uint32_t, bool>> keys;
  };
  auto in_flight = std::make_shared<InFlight>();
  ManagerOptions options;
  // Asked about each keyboard record; true only while a matching (keycode, press) entry is still
  // in flight, and that one entry is removed, so each of our sends is claimed once.
  options.listener.is_own_input = [in_flight](const KeyboardRecord& record) {
    std::lock_guard lock(in_flight->mutex);
    // The record's scan_code plus 8 is looked up as the X keycode; a record without kKeyFlagUp
    // counts as a press.
    auto it = in_flight->keys.find({record.scan_code + 8, (record.flags & kKeyFlagUp) == 0});
    if (it == in_flight->keys.end()) return false;
    in_flight->keys.erase(it);
    return true;
  };
  auto manager = HotkeyManager::create(source(), options);
  ASSERT_TRUE(manager) << manager.error();
  auto paste = manager->register_hotkey(hk("ctrl+v"));
  auto sentinel = manager->register_hotkey(hk("f12"));
  ASSERT_TRUE(paste && sentinel);

  std::uint32_t ctrl = testing_x11::keycode_of(server_.display(), "Control_L");
  std::uint32_t v = testing_x11::keycode_of(server_.display(), "v");
  // keycode_of gives 0 for a keysym with no key, and such an entry could never match a record.
  ASSERT_TRUE(ctrl != 0 && v != 0);
  {
    std::lock_guard lock(in_flight->mutex);
    // Filled before the keys are sent, so no record of ours reaches the predicate before its entry
    // exists.
    in_flight->keys = {{ctrl, true}, {v, true}, {v, false}, {ctrl, false}};
  }
  ASSERT_EQ(testing_x11::send_keys(server_.display(), {{"Control_L", true}, {"v", true}, {"v", false},
                                                       {"Control_L", false}}),
            "");
  // Once the four entries are used up, the same keys no longer count as ours, so these should
  // press paste.
  xdotool({"key", "ctrl+v"});  // another program's paste
  xdotool({"key", "F12"});     // last: everything before it has been matched once it is back

  std::vector<HotkeyEvent> events;
  // Collects events until the last one is F12's release, for up to the 10 s default.
  ASSERT_TRUE(eventually([&] {
    while (auto e = manager->try_recv()) events.push_back(*e);
    return !events.empty() && events.back() == HotkeyEvent{sentinel.value(), KeyState::Released};
  }));
  // Drops F12's Pressed and Released, leaving what paste produced, which must come from the other
  // program's keys only.
  events.resize(events.size() - 2);
  EXPECT_EQ(events, (std::vector<HotkeyEvent>{{paste.value(), KeyState::Pressed}, {paste.value(), KeyState::Released}}));
  std::lock_guard lock(in_flight->mutex);
  // An entry left here means one of our keys was not matched by the predicate.
  EXPECT_TRUE(in_flight->keys.empty()) << "our keys were not all seen as ours";
}

// The server accepts the connection and never replies, so opening the display blocks the install;
// create must give up after install_timeout while that thread stays stuck.
TEST(X11InputSourceInstall, AServerThatNeverAnswersGivesTheTimeOutAtTheDeadline) {
  testing_x11::SilentDisplayServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  X11SourceOptions x11;
  x11.display = server.display();
  x11.getenv = [](const char*) -> const char* { return nullptr; };
  auto source = make_x11_input_source(x11);
  std::weak_ptr<InputSource> watched = source;
  ListenerOptions options;
  options.install_timeout = std::chrono::milliseconds(200);
  // Captured now because the install failure is written to stderr only later, when the stuck
  // thread finally fails.
  testing::internal::CaptureStderr();
  // The 20 s bound is far above the 200 ms timeout, so no result means create itself waited on the
  // stuck thread.
  auto listener = create_within(std::move(source), options, std::chrono::seconds(20));
  // A connection shows the install had begun on its thread.
  ASSERT_TRUE(server.wait_for_client(std::chrono::seconds(10)));
  ASSERT_TRUE(listener) << "create waited for a listener thread stuck in the connection";
  ASSERT_FALSE(*listener);
  EXPECT_EQ(listener->error(), "Timed out after 200 ms waiting for the keyboard hook to be installed");
  // The thread is still waiting for the server's answer and holds the source.
  EXPECT_FALSE(watched.expired());
  // Closing the connections makes the pending open fail, which lets the thread end and drop the
  // source.
  server.hang_up();
  // Now it ends by itself and lets the source go.
  EXPECT_TRUE(eventually([&] { return watched.expired(); }));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to install keyboard hook: cannot open X display \"" + server.display() + "\""),
            std::string::npos)
      << err;
}

// Each row gives a display, an environment, and the error that create must both write to stderr
// and return.
TEST(X11InputSourceAvailability, NoDisplayOrAWaylandSessionIsAnInstallError) {
  struct Row {
    const char* name;
    std::string display;
    std::vector<std::pair<std::string, std::string>> env;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"Wayland display", ":0", {{"WAYLAND_DISPLAY", "wayland-0"}},
       "Failed to install keyboard hook: global key events are not available on a Wayland session"},
      {"Wayland session", ":0", {{"XDG_SESSION_TYPE", "wayland"}},
       "Failed to install keyboard hook: global key events are not available on a Wayland session"},
      {"no display at all", "", {}, "Failed to install keyboard hook: no X display (DISPLAY is not set)"},
      {"a display nobody serves", ":9999", {}, "Failed to install keyboard hook: cannot open X display \":9999\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    X11SourceOptions options;
    options.display = row.display;
    auto env = row.env;
    // The lambda owns its copy of the row's environment, so the c_str pointers it returns stay
    // valid while the lambda lives, not only while row does.
    options.getenv = [env](const char* name) -> const char* {
      for (const auto& [k, v] : env) {
        if (k == name) return v.c_str();
      }
      return nullptr;
    };
    auto source = make_x11_input_source(options);
    // Only ":9999" is reported available: nothing serving that display is found only when create
    // tries to open it.
    EXPECT_EQ(source->availability().available, row.display == ":9999");
    testing::internal::CaptureStderr();
    auto listener = KeyboardListener::create(source);
    // The error is written to stderr exactly once, followed by a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.error + "\n");
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.error(), row.error);
  }
}

}  // namespace
}  // namespace tobrin_keys
