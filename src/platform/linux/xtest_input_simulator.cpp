#include "platform/linux/xtest_input_simulator.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's Status macro would rename util::Status.
#undef Status

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "util/utf8.h"

namespace murmel::platform::linux_impl {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct KeyboardMapping {
  int min_keycode = 0;
  int per_keycode = 0;
  std::vector<KeySym> keysyms;  // (max - min + 1) * per_keycode
  KeySym at(int keycode, int level) const {
    if (level >= per_keycode) return NoSymbol;
    return keysyms[static_cast<std::size_t>((keycode - min_keycode) * per_keycode + level)];
  }
  int max_keycode() const { return min_keycode + static_cast<int>(keysyms.size()) / std::max(per_keycode, 1) - 1; }
};

// Where a keysym is typed from: a keycode and whether Shift is needed.
struct Stroke {
  KeyCode keycode = 0;
  bool shift = false;
};

KeySym keysym_for(char32_t c) {
  if (c == U'\n') return XK_Return;
  if (c == U'\t') return XK_Tab;
  // Latin-1 printable characters have keysyms of the same value; every
  // other code point has the Unicode keysym 0x01000000 + code point.
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<KeySym>(c);
  return static_cast<KeySym>(0x01000000 + c);
}

KeySym keysym_for(SimulatedKey key) {
  switch (key) {
    case SimulatedKey::Control: return XK_Control_L;
    case SimulatedKey::Shift: return XK_Shift_L;
    case SimulatedKey::Meta: return XK_Super_L;
    case SimulatedKey::Return: return XK_Return;
    case SimulatedKey::Tab: return XK_Tab;
    case SimulatedKey::V: return XK_v;
    case SimulatedKey::Insert: return XK_Insert;
  }
  return NoSymbol;
}

// The XKB name of the physical key, for keys that must be the same key
// whatever the layout prints on it.
const char* physical_key_name(SimulatedKey key) {
  switch (key) {
    case SimulatedKey::V: return "AB04";
    case SimulatedKey::Insert: return "INS";
    default: return nullptr;
  }
}

class XTestInputSimulator final : public InputSimulator {
 public:
  explicit XTestInputSimulator(XTestOptions options) : options_(std::move(options)) {}

  util::Status available() const override {
    auto display = const_cast<XTestInputSimulator*>(this)->connect();
    if (!display.ok()) return util::fail(display.error());
    return {};
  }

  util::Status key(SimulatedKey key, KeyDirection direction) override {
    auto display = connect();
    if (!display.ok()) return util::fail(display.error());
    KeyCode code = physical_keycode(*display, key);
    if (code == 0) code = XKeysymToKeycode(*display, keysym_for(key));
    if (code == 0) return util::fail("the keyboard has no key for this keysym");
    InFlight flight(*this);
    if (direction != KeyDirection::Release) XTestFakeKeyEvent(*display, code, True, CurrentTime);
    if (direction != KeyDirection::Press) XTestFakeKeyEvent(*display, code, False, CurrentTime);
    XSync(*display, False);
    return {};
  }

  util::Status type_text(std::string_view text) override {
    if (text.find('\0') != std::string_view::npos) return util::fail(std::string(kNullByteError));
    auto display = connect();
    if (!display.ok()) return util::fail(display.error());
    Display* d = *display;
    const std::u32string chars = util::decode_utf8_lossy(text);
    if (chars.empty()) return {};

    const KeyboardMapping mapping = read_mapping(d);
    std::map<KeySym, Stroke> on_layout;  // lowest level wins
    for (int level : {1, 0}) {
      for (int code = mapping.min_keycode; code <= mapping.max_keycode(); ++code) {
        const KeySym sym = mapping.at(code, level);
        if (sym != NoSymbol) on_layout[sym] = Stroke{static_cast<KeyCode>(code), level == 1};
      }
    }
    std::vector<KeyCode> spares;
    for (int code = mapping.max_keycode(); code >= mapping.min_keycode; --code) {
      bool empty = true;
      for (int level = 0; level < mapping.per_keycode && empty; ++level) empty = mapping.at(code, level) == NoSymbol;
      if (empty) spares.push_back(static_cast<KeyCode>(code));
    }
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);

    InFlight flight(*this);
    // Batches that each need no more spare keycodes than there are.
    std::size_t at = 0;
    while (at < chars.size()) {
      std::map<KeySym, KeyCode> remapped;
      std::size_t end = at;
      for (; end < chars.size(); ++end) {
        const KeySym sym = keysym_for(chars[end]);
        if (on_layout.count(sym) || remapped.count(sym)) continue;
        if (remapped.size() == spares.size()) break;
        remapped[sym] = spares[remapped.size()];
      }
      if (end == at) return util::fail("the keyboard has no spare key to type this character");
      for (const auto& [sym, code] : remapped) {
        std::vector<KeySym> levels(static_cast<std::size_t>(mapping.per_keycode), sym);
        XChangeKeyboardMapping(d, code, mapping.per_keycode, levels.data(), 1);
      }
      // The new mapping reaches every client before the first key.
      XSync(d, False);
      for (std::size_t i = at; i < end; ++i) {
        const KeySym sym = keysym_for(chars[i]);
        Stroke stroke;
        if (auto it = remapped.find(sym); it != remapped.end()) {
          stroke = Stroke{it->second, false};
        } else {
          stroke = on_layout.at(sym);
        }
        if (stroke.shift && shift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, stroke.keycode, True, CurrentTime);
        XTestFakeKeyEvent(d, stroke.keycode, False, CurrentTime);
        if (stroke.shift && shift) XTestFakeKeyEvent(d, shift, False, CurrentTime);
      }
      XSync(d, False);
      if (!remapped.empty()) {
        std::this_thread::sleep_for(options_.remap_hold);
        std::vector<KeySym> none(static_cast<std::size_t>(mapping.per_keycode), NoSymbol);
        for (const auto& [sym, code] : remapped) XChangeKeyboardMapping(d, code, mapping.per_keycode, none.data(), 1);
        XSync(d, False);
      }
      at = end;
    }
    return {};
  }

  util::Result<CursorPosition> cursor_position() override {
    auto display = connect();
    if (!display.ok()) return util::fail(display.error());
    Window root_return, child;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(*display, DefaultRootWindow(*display), &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                       &mask)) {
      return util::fail("the cursor is on another screen");
    }
    return CursorPosition{root_x, root_y};
  }

  bool keys_in_flight() const override {
    if (sending_.load() > 0) return true;
    const auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_sent_.load()));
    return std::chrono::steady_clock::now() - last < options_.in_flight_grace;
  }

 private:
  // Marks our events in flight from the first until the grace after the last.
  struct InFlight {
    explicit InFlight(XTestInputSimulator& s) : self(s) { ++self.sending_; }
    ~InFlight() {
      self.last_sent_.store(std::chrono::steady_clock::now().time_since_epoch().count());
      --self.sending_;
    }
    XTestInputSimulator& self;
  };

  util::Result<Display*> connect() {
    const char* wayland = options_.getenv("WAYLAND_DISPLAY");
    const char* session = options_.getenv("XDG_SESSION_TYPE");
    if ((wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0)) {
      return util::fail("synthetic keyboard input is not available on a Wayland session");
    }
    if (display_) return display_.get();
    std::string name = options_.display;
    if (name.empty()) {
      const char* env = options_.getenv("DISPLAY");
      name = env ? env : "";
    }
    if (name.empty()) return util::fail("no X display (DISPLAY is not set)");
    DisplayPtr display(XOpenDisplay(name.c_str()));
    if (!display) return util::fail("cannot open the X display " + name);
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
      return util::fail("the X server offers no XTest extension for synthetic input");
    }
    // Our events are not held back by a grab another client holds.
    XTestGrabControl(display.get(), True);
    display_ = std::move(display);
    return display_.get();
  }

  static KeyboardMapping read_mapping(Display* d) {
    KeyboardMapping mapping;
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
    mapping.min_keycode = min;
    mapping.per_keycode = per;
    if (syms) {
      mapping.keysyms.assign(syms, syms + static_cast<std::size_t>((max - min + 1) * per));
      XFree(syms);
    }
    return mapping;
  }

  static KeyCode physical_keycode(Display* d, SimulatedKey key) {
    const char* wanted = physical_key_name(key);
    if (!wanted) return 0;
    XkbDescPtr desc = XkbGetMap(d, XkbKeySymsMask, XkbUseCoreKbd);
    if (!desc) return 0;
    KeyCode found = 0;
    if (desc->map && XkbGetNames(d, XkbKeyNamesMask, desc) == Success && desc->names && desc->names->keys) {
      for (int code = desc->min_key_code; code <= desc->max_key_code && !found; ++code) {
        if (std::strncmp(desc->names->keys[code].name, wanted, XkbKeyNameLength) == 0 &&
            XkbKeyNumSyms(desc, code) > 0) {
          found = static_cast<KeyCode>(code);
        }
      }
    }
    XkbFreeKeyboard(desc, 0, True);
    return found;
  }

  XTestOptions options_;
  DisplayPtr display_;
  std::atomic<int> sending_{0};
  std::atomic<std::chrono::steady_clock::rep> last_sent_{0};
};

}  // namespace

std::shared_ptr<InputSimulator> make_xtest_input_simulator(XTestOptions options) {
  return std::make_shared<XTestInputSimulator>(std::move(options));
}

}  // namespace murmel::platform::linux_impl
