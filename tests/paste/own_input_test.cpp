// Our own paste keys against our own hotkeys, under a private Xvfb: the
// keyboard hook is told our simulator's keys apart, so a "ctrl+v" hotkey
// does not fire on our Ctrl+V, while another program's Ctrl+V still fires it.
#include <gtest/gtest.h>

#include <thread>

#include "../keyhook/xvfb_server.h"
#include "keyhook/hotkey_manager.h"
#include "keyhook/hotkey_parser.h"
#include "keyhook/x11_input_source.h"
#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/paste/text_paster.h"
#include "platform/linux/xtest_input_simulator.h"

namespace {

const char* no_environment(const char*) { return nullptr; }

TEST(OwnSyntheticInput, OurCtrlVDoesNotFireACtrlVHotkeyButAnotherProgramsDoes) {
  tobrin_keys::testing_x11::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.ok()) << xvfb.error();
  murmel::platform::AppState state;
  murmel::platform::linux_impl::XTestOptions options;
  options.display = xvfb.display();
  options.getenv = no_environment;
  auto simulator = murmel::platform::linux_impl::make_xtest_input_simulator(options);
  ASSERT_TRUE(simulator->available().ok());
  murmel::pipeline::paste::initialize_input_simulator(state, [&] { return simulator; });

  tobrin_keys::ManagerOptions manager_options;
  manager_options.listener.is_own_input = [&state](const tobrin_keys::KeyboardRecord&) {
    return murmel::pipeline::paste::own_keys_in_flight(state);
  };
  auto manager = tobrin_keys::HotkeyManager::create(
      tobrin_keys::make_x11_input_source({xvfb.display(), no_environment}), std::move(manager_options));
  ASSERT_TRUE(manager.has_value());
  auto hotkey = tobrin_keys::parse_hotkey("ctrl+v");
  ASSERT_TRUE(hotkey.has_value());
  auto id = manager->register_hotkey(hotkey.value());
  ASSERT_TRUE(id.has_value());

  auto clock = murmel::util::system_clock();
  ASSERT_TRUE(murmel::pipeline::paste::send_paste_ctrl_v(*simulator, *clock).ok());
  // Once our keys are no longer in flight, another program presses Ctrl+V.
  for (int i = 0; i < 500 && simulator->keys_in_flight(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(simulator->keys_in_flight());
  ASSERT_EQ(tobrin_keys::testing_x11::send_keys(
                xvfb.display(), {{"Control_L", true}, {"v", true}, {"v", false}, {"Control_L", false}}),
            "");

  std::vector<tobrin_keys::HotkeyEvent> events;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    if (auto event = manager->try_recv()) {
      events.push_back(*event);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Exactly the other program's press and release: had ours fired, its press
  // would have come first.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (tobrin_keys::HotkeyEvent{id.value(), tobrin_keys::KeyState::Pressed}));
  EXPECT_EQ(events[1], (tobrin_keys::HotkeyEvent{id.value(), tobrin_keys::KeyState::Released}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(manager->try_recv());
}

}  // namespace
