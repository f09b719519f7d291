/*
 * Provides global hotkeys on X11 through key grabs on the root window, made on an xcb connection
 * that only a service thread uses. The constructor refuses on Wayland, starts the thread and waits
 * for its connect result. The thread then loops: it runs queued requests, dispatches key and
 * mapping events, and polls the connection and an eventfd. register_shortcut and unregister run
 * grab and ungrab on that thread through run_on_service, with a bounded wait and an abandon flag.
 * grabs_ is shared under mutex_: grab and ungrab write it, is_registered reads it, and
 * handle_event flips press state and calls handlers after releasing the lock.
 */
#include "platform/linux/x11_global_shortcut.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
// xkb.h names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace murmel::platform {
namespace {

// The bound on how long a caller off the service thread waits for its request.
constexpr auto kRequestTimeout = std::chrono::seconds(5);

// Turns a key code name into an X keysym. "KeyQ" gives 'a'+16, the keysym for q. "Digit5" gives
// '5', because Latin letter and digit keysyms equal their ASCII codes. "Numpad7" gives XK_KP_0+7
// and "F12" gives XK_F1+11. Unknown names give nullopt.
std::optional<std::uint32_t> keysym_of(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key") return 'a' + (code[3] - 'A');
  if (code.size() == 6 && code.substr(0, 5) == "Digit") return static_cast<std::uint32_t>(code[5]);
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
    return XK_KP_0 + static_cast<std::uint32_t>(code[6] - '0');
  // "F25" passes this test but fails the 1..24 range, then finds nothing in the table.
  if (code.size() >= 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
    int n = std::atoi(std::string(code.substr(1)).c_str());
    if (n >= 1 && n <= 24) return XK_F1 + static_cast<std::uint32_t>(n - 1);
  }
  static const std::unordered_map<std::string_view, std::uint32_t> named = {
      {"Space", XK_space},
      {"Enter", XK_Return},
      {"Tab", XK_Tab},
      {"Escape", XK_Escape},
      {"Backspace", XK_BackSpace},
      {"Delete", XK_Delete},
      {"Insert", XK_Insert},
      {"Home", XK_Home},
      {"End", XK_End},
      {"PageUp", XK_Prior},
      {"PageDown", XK_Next},
      {"ArrowUp", XK_Up},
      {"ArrowDown", XK_Down},
      {"ArrowLeft", XK_Left},
      {"ArrowRight", XK_Right},
      {"Minus", XK_minus},
      {"Equal", XK_equal},
      {"Comma", XK_comma},
      {"Period", XK_period},
      {"Slash", XK_slash},
      {"Backslash", XK_backslash},
      {"Semicolon", XK_semicolon},
      {"Quote", XK_apostrophe},
      {"Backquote", XK_grave},
      {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright},
      {"CapsLock", XK_Caps_Lock},
      {"NumLock", XK_Num_Lock},
      {"ScrollLock", XK_Scroll_Lock},
      {"PrintScreen", XK_Print},
      {"Pause", XK_Pause},
      {"NumpadAdd", XK_KP_Add},
      {"NumpadSubtract", XK_KP_Subtract},
      {"NumpadMultiply", XK_KP_Multiply},
      {"NumpadDivide", XK_KP_Divide},
      {"NumpadDecimal", XK_KP_Decimal},
      {"NumpadEnter", XK_KP_Enter},
  };
  auto it = named.find(code);
  if (it == named.end()) return std::nullopt;
  return it->second;
}

// Shift and Control map directly, Alt maps to Mod1 and Super to Mod4.
std::uint16_t x_modifiers(std::uint32_t modifiers) {
  std::uint16_t mask = 0;
  if (modifiers & kShortcutShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kShortcutControl) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kShortcutAlt) mask |= XCB_MOD_MASK_1;
  if (modifiers & kShortcutSuper) mask |= XCB_MOD_MASK_4;
  return mask;
}

// Names the error codes that grab can report; any other code gets a generic text.
const char* x_error_name(std::uint8_t code) {
  switch (code) {
    case XCB_ACCESS: return "BadAccess";
    case XCB_VALUE: return "BadValue";
    case XCB_WINDOW: return "BadWindow";
    default: return "X error";
  }
}

struct Grab {
  ServiceShortcut shortcut;
  xcb_keycode_t keycode = 0;
  // Stored so ungrab removes exactly the grabs that were made.
  std::uint16_t mask = 0;  // the X modifier mask without lock modifiers
  std::shared_ptr<GlobalShortcut::Handler> handler;
  // True between a matched press and its release. It makes auto-repeat presses and unmatched
  // releases no-ops.
  bool down = false;
};

struct Request {
  std::function<void()> work;
  // Set by a caller that gave up waiting; run_requests then skips the request.
  std::shared_ptr<std::atomic<bool>> abandoned;
};

class X11GlobalShortcut final : public GlobalShortcut {
 public:
  explicit X11GlobalShortcut(X11GlobalShortcutOptions options) : options_(std::move(options)) {
    // getenv can be replaced through the options; otherwise the process environment is read.
    if (!options_.getenv) options_.getenv = [](const char* name) -> const char* { return std::getenv(name); };
    const char* wayland = options_.getenv("WAYLAND_DISPLAY");
    const char* session = options_.getenv("XDG_SESSION_TYPE");
    // Either a non-empty WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland counts as a Wayland session.
    if ((wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0)) {
      unavailable_ = "global shortcuts are not available on a Wayland session";
      return;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
      unavailable_ = std::string("eventfd: ") + std::strerror(errno);
      return;
    }
    // The constructor blocks until connect() has run on the thread, so unavailable_ is final
    // before any other call reads it.
    std::promise<std::string> started;
    auto ready = started.get_future();
    thread_ = std::jthread([this, started = std::move(started)](std::stop_token stop) mutable {
      std::string error = connect();
      started.set_value(error);
      if (error.empty()) serve(stop);
    });
    unavailable_ = ready.get();
  }

  // Stop and wake, so the poll returns at once. The join comes before disconnecting, since the
  // thread uses the connection. A failed xcb_connect still returns a connection object, which is
  // disconnected here too.
  ~X11GlobalShortcut() override {
    if (thread_.joinable()) {
      thread_.request_stop();
      wake();
      thread_.join();
    }
    if (connection_) xcb_disconnect(connection_);
    if (wake_ >= 0) ::close(wake_);
  }

  // A setup failure is reported before a lost connection.
  Availability availability() const override {
    if (!unavailable_.empty()) return {false, unavailable_};
    if (lost_.load()) return {false, "the connection to the X server was lost"};
    return {};
  }

  util::Status register_shortcut(const ServiceShortcut& shortcut, Handler handler) override {
    // The handler is shared so handle_event can copy it out under the lock and call it after the
    // lock is released.
    auto shared = std::make_shared<Handler>(std::move(handler));
    util::Status result;
    // result is written through a reference; run_on_service returns only after the work has
    // finished or will never run.
    auto ran = run_on_service([&] { result = grab(shortcut, shared); });
    if (!ran) return ran;
    return result;
  }

  util::Status unregister(const ServiceShortcut& shortcut) override {
    util::Status result;
    auto ran = run_on_service([&] { result = ungrab(shortcut); });
    if (!ran) return ran;
    return result;
  }

  bool is_registered(const ServiceShortcut& shortcut) const override {
    std::lock_guard lock(mutex_);
    return grabs_.count(shortcut.id()) != 0;
  }

 private:
  // Runs on the service thread; an empty string means success, anything else becomes unavailable_.
  std::string connect() {
    const char* name = options_.display.empty() ? nullptr : options_.display.c_str();
    int screen_number = 0;
    connection_ = xcb_connect(name, &screen_number);
    if (xcb_connection_has_error(connection_)) {
      return std::string("cannot open the X display ") + (name ? name : (options_.getenv("DISPLAY") ? options_.getenv("DISPLAY") : "(DISPLAY not set)"));
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    auto screens = xcb_setup_roots_iterator(setup);
    // Walks the screen list to the screen number xcb_connect chose; its root window receives the
    // grabs.
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return "the X display has no screen";
    root_ = screens.data->root;

    // Without detectable auto-repeat a held key sends release/press pairs;
    // the transition tracking below still works, the pairs are only noise.
    auto use = xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr);
    // The flag request's reply is only freed; if the server refuses, the extension is unsupported,
    // and shortcuts still work.
    if (use && use->supported) {
      auto flags = xcb_xkb_per_client_flags_reply(
          connection_,
          xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                   XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
          nullptr);
      std::free(flags);
    }
    std::free(use);
    read_keyboard_mapping();
    return {};
  }

  // Runs at connect and on every MappingNotify, so grabs made later use the current layout.
  void read_keyboard_mapping() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    min_keycode_ = setup->min_keycode;
    // With min 8 and max 255, all 248 keycodes are fetched in one request.
    int count = setup->max_keycode - setup->min_keycode + 1;
    keysyms_.clear();
    per_keycode_ = 0;
    auto mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (mapping) {
      per_keycode_ = mapping->keysyms_per_keycode;
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
      keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping));
      std::free(mapping);
    }
    // Mod2 is used when NumLock is not found in the modifier map.
    num_lock_mask_ = XCB_MOD_MASK_2;
    auto modmap = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (modmap) {
      auto num_lock = keycode_of(XK_Num_Lock);
      const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modmap);
      // Row order is Shift, Lock, Control, Mod1..Mod5. NumLock's keycode in row 4 gives 1<<4, the
      // Mod2 mask.
      for (int mod = 0; mod < 8 && num_lock; ++mod) {
        for (int k = 0; k < modmap->keycodes_per_modifier; ++k) {
          if (codes[mod * modmap->keycodes_per_modifier + k] == *num_lock)
            num_lock_mask_ = static_cast<std::uint16_t>(1u << mod);
        }
      }
      std::free(modmap);
    }
  }

  // keysyms_ holds per_keycode_ entries per keycode starting at min_keycode_. With 2 per keycode,
  // minimum 8 and entries [a, A, b, B], B is found in column 1 at index 1, giving keycode 9.
  std::optional<xcb_keycode_t> keycode_of(std::uint32_t keysym) const {
    if (per_keycode_ == 0) return std::nullopt;
    // The unshifted and shifted columns first, then the rest.
    for (int column = 0; column < per_keycode_; ++column) {
      for (std::size_t i = 0; i * per_keycode_ + static_cast<std::size_t>(column) < keysyms_.size(); ++i) {
        if (keysyms_[i * per_keycode_ + static_cast<std::size_t>(column)] == keysym)
          return static_cast<xcb_keycode_t>(min_keycode_ + i);
      }
    }
    return std::nullopt;
  }

  // Grabbing all four lock combinations makes the shortcut fire whether Caps Lock or Num Lock is
  // on.
  std::vector<std::uint16_t> lock_variants() const {
    return {0, XCB_MOD_MASK_LOCK, num_lock_mask_, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask_)};
  }

  // On the service thread.
  util::Status grab(const ServiceShortcut& shortcut, std::shared_ptr<Handler> handler) {
    // A duplicate id is refused before any X request is made.
    if (is_registered(shortcut)) return util::fail(service_shortcut_text(shortcut) + " is already registered");
    auto keysym = keysym_of(shortcut.code);
    if (!keysym) return util::fail("no X11 key for " + shortcut.code);
    auto keycode = keycode_of(*keysym);
    if (!keycode) return util::fail("the keyboard layout has no key for " + shortcut.code);
    std::uint16_t mask = x_modifiers(shortcut.modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    // All four checked grabs are sent before any check, so their errors are collected in one round
    // trip.
    for (auto variant : lock_variants()) {
      cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, static_cast<std::uint16_t>(mask | variant), *keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::optional<std::uint8_t> refused;
    for (auto cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        // The first error code decides the message.
        if (!refused) refused = error->error_code;
        std::free(error);
      }
    }
    if (refused) {
      // Our own variants that did succeed go again.
      for (auto variant : lock_variants())
        xcb_ungrab_key(connection_, *keycode, root_, static_cast<std::uint16_t>(mask | variant));
      xcb_flush(connection_);
      // BadAccess means another client already grabs that combination.
      if (*refused == XCB_ACCESS)
        return util::fail(service_shortcut_text(shortcut) + " is held by another application (" + x_error_name(*refused) + ")");
      return util::fail(std::string("the X server refused the grab (") + x_error_name(*refused) + ")");
    }
    // Recorded only after every variant succeeded.
    std::lock_guard lock(mutex_);
    grabs_[shortcut.id()] = Grab{shortcut, *keycode, mask, std::move(handler), false};
    return {};
  }

  // The grab leaves the map under the lock before the ungrab, so no further events reach its
  // handler.
  util::Status ungrab(const ServiceShortcut& shortcut) {
    Grab grab;
    {
      std::lock_guard lock(mutex_);
      auto it = grabs_.find(shortcut.id());
      if (it == grabs_.end()) return util::fail(service_shortcut_text(shortcut) + " is not registered");
      grab = std::move(it->second);
      grabs_.erase(it);
    }
    for (auto variant : lock_variants())
      xcb_ungrab_key(connection_, grab.keycode, root_, static_cast<std::uint16_t>(grab.mask | variant));
    xcb_flush(connection_);
    return {};
  }

  void wake() const {
    std::uint64_t one = 1;
    // The write result is ignored; the 1000 ms poll timeout still lets the loop run.
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
  }

  // Runs `work` on the service thread: inline when already there, else
  // handed over and waited for at most kRequestTimeout.
  util::Status run_on_service(std::function<void()> work) {
    // Without a working connection the work never runs.
    if (!unavailable_.empty()) return util::fail(unavailable_);
    // Handlers run on the service thread, so registering from one runs inline instead of waiting
    // on itself until the timeout.
    if (std::this_thread::get_id() == thread_.get_id()) {
      work();
      return {};
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard lock(mutex_);
      // Checked under mutex_, the lock serve takes to clear the queue.
      if (lost_.load()) return util::fail("the connection to the X server was lost");
      // `work` refers to the caller's frame: it runs only while the caller waits.
      requests_.push_back(Request{[work = std::move(work), done] {
                                    work();
                                    done->set_value();
                                  },
                                  abandoned});
    }
    wake();
    // After the timeout, abandoned stops a run that has not started. run_mutex_ then waits out a
    // run already under way, so work never touches the caller's frame after return.
    if (finished.wait_for(kRequestTimeout) != std::future_status::ready) {
      abandoned->store(true);
      // The service may have started it just now: wait for that run to end.
      std::lock_guard lock(run_mutex_);
      if (finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return util::fail("the shortcut service did not answer within 5 s");
    }
    return {};
  }

  // Each pass runs requests, dispatches every queued event, stops on a broken connection, and
  // flushes before polling.
  void serve(std::stop_token stop) {
    int x_fd = xcb_get_file_descriptor(connection_);
    while (!stop.stop_requested()) {
      run_requests();
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handle_event(event);
        std::free(event);
      }
      // Sets lost_, which availability() and new requests report.
      if (xcb_connection_has_error(connection_)) {
        lost_.store(true);
        break;
      }
      xcb_flush(connection_);
      pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, 1000);
      // Drains the eventfd counter so the next poll can block.
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);
      }
    }
    // Requests left unserved fail through their callers' bounded wait; run
    // nothing more on a connection that is going.
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

  // Takes one request at a time under mutex_, then runs it without mutex_, because grab and ungrab
  // take that lock. run_mutex_ covers both the abandoned check and the run.
  void run_requests() {
    while (true) {
      Request request;
      {
        std::lock_guard lock(mutex_);
        if (requests_.empty()) return;
        request = std::move(requests_.front());
        requests_.pop_front();
      }
      std::lock_guard run(run_mutex_);
      if (request.abandoned->load()) continue;
      request.work();
    }
  }

  void handle_event(xcb_generic_event_t* event) {
    // The top bit marks events sent by another client and is masked off before comparing the type.
    std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
      read_keyboard_mapping();
      return;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Lock and Num Lock are left out, matching the lock variants that were grabbed.
    const std::uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    std::uint16_t held = key->state & relevant;
    std::shared_ptr<Handler> handler;
    ServiceShortcut shortcut;
    ShortcutState state = ShortcutState::Pressed;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, grab] : grabs_) {
        if (grab.keycode != key->detail) continue;
        if (type == XCB_KEY_PRESS) {
          // Auto-repeat and the same key under other modifiers are no new press.
          if (grab.mask != held || grab.down) continue;
          grab.down = true;
          state = ShortcutState::Pressed;
        } else {
          // The modifiers may be released first: the key's release ends the press.
          if (!grab.down) continue;
          grab.down = false;
          state = ShortcutState::Released;
        }
        handler = grab.handler;
        shortcut = grab.shortcut;
        break;
      }
    }
    // Called outside mutex_, so the handler may register or unregister shortcuts.
    if (handler && *handler) (*handler)(shortcut, state);
  }

  X11GlobalShortcutOptions options_;
  std::string unavailable_;  // set once in the constructor
  // Set by the service thread, read from any thread.
  std::atomic<bool> lost_{false};
  int wake_ = -1;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  // Keyboard mapping: service thread only.
  xcb_keycode_t min_keycode_ = 0;
  // 0 until a mapping is read; keycode_of then finds nothing.
  int per_keycode_ = 0;
  std::vector<xcb_keysym_t> keysyms_;
  // Updated on every mapping read.
  std::uint16_t num_lock_mask_ = XCB_MOD_MASK_2;

  mutable std::mutex mutex_;  // grabs_ and requests_
  std::map<std::uint32_t, Grab> grabs_;
  std::deque<Request> requests_;
  // Lets run_on_service wait for a request that started just as it timed out.
  std::mutex run_mutex_;  // held while a request runs
  std::jthread thread_;   // last: stopped first
};

}  // namespace

// Always returns an object; availability() carries any setup failure.
std::shared_ptr<GlobalShortcut> make_x11_global_shortcut(X11GlobalShortcutOptions options) {
  return std::make_shared<X11GlobalShortcut>(std::move(options));
}

}  // namespace murmel::platform
