/*
 * Runs the keyboard-hook back-end's key-capture mode and builds what it reports. The start call
 * checks the back-end, stores a fresh listener in TobrinKeysState and launches a detached thread
 * running recording_loop. That loop polls the listener and emits each raw event with the payload
 * from key_event_payload. The stop call clears the shared running flag and drops the listener, and
 * the loop ends at its next check.
 */
#include "shortcuts/key_capture.h"

#include <algorithm>
#include <thread>

#include "keyhook/keyboard_listener.h"
#include "platform/events.h"
#include "platform/store.h"
#include "settings/settings_store.h"
#include "shortcuts/log_targets.h"
#include "shortcuts/tobrin_keys_state.h"
#include "util/log.h"

namespace murmel::shortcuts {
namespace {

using tobrin_keys::Modifiers;

// This is the wait between polls when nothing is queued, so a stop is noticed roughly this long
// after it happens.
constexpr auto kIdlePoll = std::chrono::milliseconds(10);

// True only when all bits of `pair` are set in `held`. So a modifier's name is listed only when
// its whole Modifiers value is held.
bool both(Modifiers held, Modifiers pair) { return held.contains(pair); }

std::string lower_ascii(std::string_view text) {
  // Key display names are ASCII or case-less symbols ("§", "¥").
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Fails unless the settings select TobrinKeys and a TobrinKeysState is registered. On success
// `state` holds that state for the caller.
util::Status check_active(platform::AppState& app, std::shared_ptr<TobrinKeysState>& state) {
  auto settings = settings::get_settings(*app.require<platform::Store>());
  if (settings.keyboard_implementation != settings::KeyboardImplementation::TobrinKeys)
    return util::fail("tobrin-keys is not the active keyboard implementation");
  state = app.try_get<TobrinKeysState>();
  if (!state) return util::fail("TobrinKeysState not initialized");
  return {};
}

// Holds no reference to the app state: the thread is not joined, and may
// outlive a state that is going (it then finds the state gone and ends).
void recording_loop(std::weak_ptr<TobrinKeysState> weak_state, std::shared_ptr<platform::Events> events,
                    std::shared_ptr<std::atomic<bool>> running) {
  // The flag is read before the first poll, so a loop that sees it false ends at once.
  if (running->load()) {
    while (true) {
      // The state is locked again on every pass and released before emitting or sleeping, so this
      // thread never keeps it alive. Once the state is destroyed, the lock fails and the loop
      // ends.
      auto state = weak_state.lock();
      if (!state) break;
      std::optional<tobrin_keys::RawKeyEvent> event;
      {
        // Start and stop replace the listener under this same mutex, so try_recv never runs on a
        // listener being reset. An absent listener simply yields no event.
        std::lock_guard lock(state->recording_listener_mutex);
        if (state->recording_listener) event = state->recording_listener->try_recv();
      }
      state.reset();
      if (event) {
        if (auto sent = events->emit(kTobrinKeysEvent, key_event_payload(*event)); !sent)
          log::error(kTobrinKeysLogTarget, "Failed to emit key event: {}", sent.error());
        // After an event the next poll follows with no sleep, so queued events are passed on back
        // to back.
        if (running->load()) continue;
        break;
      }
      std::this_thread::sleep_for(kIdlePoll);
      if (!running->load()) break;
    }
  }
  log::debug(kTobrinKeysLogTarget, "Recording loop ended");
}

}  // namespace

// Each modifier group adds one part: its plain name when both sides are held, or otherwise the
// name plus _left or _right. The key's lower-cased display name comes last. Example: CTRL_LEFT
// with both shift sides and no key gives "ctrl_left+shift".
std::string held_hotkey_string(Modifiers m, const std::optional<tobrin_keys::Key>& key) {
  struct Group {
    const char* name;
    Modifiers left;
    Modifiers right;
  };
  const Group groups[] = {
      {"ctrl", Modifiers::CTRL_LEFT, Modifiers::CTRL_RIGHT},
      {"alt", Modifiers::OPT_LEFT, Modifiers::OPT_RIGHT},
      {"shift", Modifiers::SHIFT_LEFT, Modifiers::SHIFT_RIGHT},
      {"super", Modifiers::CMD_LEFT, Modifiers::CMD_RIGHT},
  };
  std::string out;
  for (const auto& g : groups) {
    std::string part;
    // This test comes first because a set holding both sides also contains each side alone.
    if (m.contains(g.left | g.right)) {
      part = g.name;
    } else if (m.contains(g.left)) {
      part = std::string(g.name) + "_left";
    } else if (m.contains(g.right)) {
      part = std::string(g.name) + "_right";
    }
    if (part.empty()) continue;
    if (!out.empty()) out += '+';
    out += part;
  }
  if (key) {
    if (!out.empty()) out += '+';
    out += lower_ascii(tobrin_keys::key_display_name(*key));
  }
  return out;
}

// Unlike hotkey_string, a side held alone adds nothing to `modifiers`. `key` is null when the
// event carries no key.
nlohmann::ordered_json key_event_payload(const tobrin_keys::RawKeyEvent& event) {
  nlohmann::ordered_json modifiers = nlohmann::ordered_json::array();
  if (both(event.modifiers, Modifiers::CTRL)) modifiers.push_back("ctrl");
  if (both(event.modifiers, Modifiers::OPT)) modifiers.push_back("alt");
  if (both(event.modifiers, Modifiers::SHIFT)) modifiers.push_back("shift");
  if (both(event.modifiers, Modifiers::CMD)) modifiers.push_back("super");
  if (event.modifiers.contains(Modifiers::FN)) modifiers.push_back("fn");
  nlohmann::ordered_json payload;
  payload["modifiers"] = std::move(modifiers);
  payload["key"] = event.key ? nlohmann::ordered_json(lower_ascii(tobrin_keys::key_display_name(*event.key)))
                             : nlohmann::ordered_json(nullptr);
  payload["is_key_down"] = event.is_key_down;
  payload["hotkey_string"] = held_hotkey_string(event.modifiers, event.key);
  return payload;
}

// A second start is refused while recording_active is set. Any listener left from before is
// dropped before the new one is stored.
util::Status start_tobrin_keys_recording(platform::AppState& app, const std::string& binding_id) {
  std::shared_ptr<TobrinKeysState> state;
  if (auto active = check_active(app, state); !active) return active;
  if (state->recording_active.load()) return util::fail("Already recording");

  auto source = app.try_get<tobrin_keys::InputSource>();
  if (!source) return util::fail("Failed to create keyboard listener: no keyboard input source is registered");
  auto listener = tobrin_keys::KeyboardListener::create(source);
  if (!listener) return util::fail("Failed to create keyboard listener: " + listener.error());
  {
    std::lock_guard lock(state->recording_listener_mutex);
    state->recording_listener.reset();
    state->recording_listener.emplace(std::move(listener).value());
  }
  {
    std::lock_guard lock(state->recording_binding_id_mutex);
    state->recording_binding_id = binding_id;
  }
  // The flags are set before the thread starts, because a loop that reads the running flag as
  // false ends at once.
  state->recording_active.store(true);
  state->recording_running->store(true);
  // The thread gets a weak pointer plus shared handles to the events and the flag, so it needs
  // nothing else from the app state.
  std::thread(recording_loop, std::weak_ptr<TobrinKeysState>(state), app.require<platform::Events>(),
              state->recording_running)
      .detach();
  log::debug(kTobrinKeysLogTarget, "Started tobrin-keys recording mode");
  return {};
}

// Both flags are cleared before the listener is dropped, and the thread is not waited for.
util::Status stop_tobrin_keys_recording(platform::AppState& app) {
  std::shared_ptr<TobrinKeysState> state;
  if (auto active = check_active(app, state); !active) return active;
  state->recording_active.store(false);
  state->recording_running->store(false);
  {
    std::lock_guard lock(state->recording_listener_mutex);
    state->recording_listener.reset();
  }
  {
    std::lock_guard lock(state->recording_binding_id_mutex);
    state->recording_binding_id.reset();
  }
  log::debug(kTobrinKeysLogTarget, "Stopped tobrin-keys recording mode");
  return {};
}

}  // namespace murmel::shortcuts
