#include "keyhook/x11_input_source.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "keyhook/system_keyboard_state.h"
#include "keyhook/x11_error_router.h"
#include "keyhook/x11_keysym_map.h"

namespace tobrin_keys {
namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What the hook path needs to know of the server, learnt in advance so that
// no key or button waits for a round trip (and no request can fail there):
// the keyboard mapping, the Num Lock modifier, the XTest devices.
class ServerKnowledge {
 public:
  void load_keyboard(Display* display) {
    int min = 0, max = 0;
    XDisplayKeycodes(display, &min, &max);
    levels_.fill({NoSymbol, NoSymbol});
    int per_code = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per_code);
    if (syms) {
      for (int code = min; code <= max; ++code) {
        const KeySym* row = syms + static_cast<std::ptrdiff_t>(code - min) * per_code;
        levels_[static_cast<std::size_t>(code)] = {per_code > 0 ? row[0] : NoSymbol, per_code > 1 ? row[1] : NoSymbol};
      }
      XFree(syms);
    }
    num_lock_mask_ = 0;
    if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
      for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
          KeyCode code = modifiers->modifiermap[mod * modifiers->max_keypermod + k];
          if (code != 0 && levels_[code][0] == XK_Num_Lock) num_lock_mask_ |= 1u << mod;
        }
      }
      XFreeModifiermap(modifiers);
    }
  }

  // XTest's slave devices are named "... XTEST keyboard" / "... XTEST pointer".
  void load_devices(Display* display) {
    xtest_.clear();
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count)) {
      for (int i = 0; i < count; ++i) {
        if (info[i].name && std::strstr(info[i].name, "XTEST") != nullptr) xtest_.insert(info[i].deviceid);
      }
      XIFreeDeviceInfo(info);
    }
  }

  void set_locked_modifiers(unsigned int locked) { locked_ = locked; }

  // Level 0 is the unshifted keysym, like a virtual-key code that ignores Shift.
  KeySym keysym(KeyCode code, int level) const { return levels_[code][level]; }
  bool num_lock_on() const { return num_lock_mask_ != 0 && (locked_ & num_lock_mask_) != 0; }
  // A device we have not heard of (gone before we could learn it) counts as typed.
  bool is_xtest(int device) const { return xtest_.count(device) != 0; }

 private:
  std::array<std::array<KeySym, 2>, 256> levels_{};
  std::unordered_set<int> xtest_;
  unsigned int num_lock_mask_ = 0;
  unsigned int locked_ = 0;
};

class X11Session final : public HookSession {
 public:
  // Takes over `display`, which is attached to the error router.
  X11Session(Display* display, int xi_opcode, int xkb_event_base, HookProcedures& procedures)
      : display_(display), xi_opcode_(xi_opcode), xkb_event_base_(xkb_event_base), procedures_(procedures) {}

  ~X11Session() override {
    // On a lost connection XCloseDisplay would run Xlib's fatal I/O error
    // handler, which ends the process; the display is left unclosed then.
    if (!lost_) {
      XSync(display_, False);  // errors of our last requests still come to the router
      x11::detach_error_router(display_);
      XCloseDisplay(display_);
    } else {
      x11::detach_error_router(display_);
    }
  }

  ServerKnowledge& knowledge() { return knowledge_; }

  PumpResult pump(std::chrono::milliseconds timeout) override {
    if (lost_) return PumpResult::Quit;
    if (XPending(display_) == 0) {
      // Wait on the socket rather than in XNextEvent, so that a stop is noticed in time.
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
      if (ready < 0) return errno == EINTR ? PumpResult::Continue : lose();
      if (ready == 0) return PumpResult::Continue;
      if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return lose();
    }
    // Only what is queued now, so that a flood of input cannot hold off a stop.
    for (int queued = XPending(display_); queued > 0; --queued) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    return PumpResult::Continue;
  }

 private:
  PumpResult lose() {
    lost_ = true;
    return PumpResult::Quit;
  }

  void handle(XEvent& event) {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request != MappingPointer) knowledge_.load_keyboard(display_);
      return;
    }
    if (xkb_event_base_ >= 0 && event.type == xkb_event_base_) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbStateNotify) {
        knowledge_.set_locked_modifiers(xkb.state.locked_mods);
      } else if (xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbNewKeyboardNotify) {
        knowledge_.load_keyboard(display_);
      }
      return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != xi_opcode_) return;
    if (event.xcookie.evtype == XI_HierarchyChanged) {
      // Devices come and go (hot-plug, a switch, a virtual keyboard per use).
      knowledge_.load_devices(display_);
      return;
    }
    if (!XGetEventData(display_, &event.xcookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    switch (event.xcookie.evtype) {
      case XI_RawKeyPress: key(*raw, true); break;
      case XI_RawKeyRelease: key(*raw, false); break;
      case XI_RawButtonPress: button(*raw, true); break;
      case XI_RawButtonRelease: button(*raw, false); break;
      default: break;
    }
    XFreeEventData(display_, &event.xcookie);
  }

  // The hook path: table lookups only, no request to the server.
  void key(const XIRawEvent& raw, bool down) {
    auto keycode = static_cast<KeyCode>(raw.detail);
    KeySym sym = knowledge_.keysym(keycode, 0);
    if (x11::is_keypad_navigation(sym) && knowledge_.num_lock_on()) {
      KeySym digit = knowledge_.keysym(keycode, 1);
      if ((digit >= XK_KP_0 && digit <= XK_KP_9) || digit == XK_KP_Decimal) sym = digit;
    }
    x11::KeysymMapping mapping = x11::map_keysym(sym);
    auto report = keyboard_.transition(mapping.vk, down, mapping.extended);
    KeyboardRecord record;
    record.vk_code = mapping.vk;
    record.scan_code = raw.detail >= 8 ? static_cast<std::uint32_t>(raw.detail - 8) : 0;
    record.flags = report.flags | (knowledge_.is_xtest(raw.sourceid) ? kKeyFlagInjected : 0);
    record.time = static_cast<std::uint32_t>(raw.time);
    procedures_.keyboard_hook_proc(report.message, record);  // cannot swallow here
  }

  void button(const XIRawEvent& raw, bool down) {
    if (raw.flags & XIPointerEmulated) return;  // made up from touch or scrolling
    MouseRecord record;
    MouseMessage message;
    switch (raw.detail) {
      case 1: message = down ? MouseMessage::LeftDown : MouseMessage::LeftUp; break;
      case 2: message = down ? MouseMessage::MiddleDown : MouseMessage::MiddleUp; break;
      case 3: message = down ? MouseMessage::RightDown : MouseMessage::RightUp; break;
      case 8: message = down ? MouseMessage::XDown : MouseMessage::XUp; record.mouse_data = kXButton1 << 16; break;
      case 9: message = down ? MouseMessage::XDown : MouseMessage::XUp; record.mouse_data = kXButton2 << 16; break;
      default: return;  // 4 to 7 are the wheel
    }
    record.flags = knowledge_.is_xtest(raw.sourceid) ? kMouseFlagInjected : 0;
    record.time = static_cast<std::uint32_t>(raw.time);
    procedures_.mouse_hook_proc(message, record);
  }

  Display* display_;
  int xi_opcode_;
  int xkb_event_base_;  // -1 without the keyboard extension
  HookProcedures& procedures_;
  SystemKeyboardState keyboard_;
  ServerKnowledge knowledge_;
  bool lost_ = false;
};

class X11InputSource final : public InputSource {
 public:
  explicit X11InputSource(X11SourceOptions options) : options_(std::move(options)) {
    if (!options_.getenv) options_.getenv = [](const char* name) -> const char* { return std::getenv(name); };
  }

  std::variant<std::unique_ptr<HookSession>, InstallFailure> install(HookProcedures& procedures) override {
    Availability available = availability();
    if (!available.available) return InstallFailure{HookKind::Keyboard, available.reason};
    Display* display = XOpenDisplay(display_name().c_str());
    if (!display) return InstallFailure{HookKind::Keyboard, "cannot open X display " + quoted(display_name())};
    x11::attach_error_router(display);
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
      x11::detach_error_router(display);
      XCloseDisplay(display);
      return InstallFailure{HookKind::Keyboard, "the X server has no XInput 2 extension"};
    }
    int xkb_event_base = -1;
    int xkb_opcode = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &xkb_opcode, &xkb_event_base, &xkb_error, &xkb_major, &xkb_minor)) {
      xkb_event_base = -1;  // Num Lock then counts as off
    }
    // The connection belongs to the session from here on.
    auto session = std::make_unique<X11Session>(display, opcode, xkb_event_base, procedures);
    Window root = DefaultRootWindow(display);
    unsigned char raw_bits[XIMaskLen(XI_LASTEVENT)] = {};
    unsigned char hierarchy_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(raw_bits, XI_RawKeyPress);
    XISetMask(raw_bits, XI_RawKeyRelease);
    XISetMask(raw_bits, XI_RawButtonPress);
    XISetMask(raw_bits, XI_RawButtonRelease);
    XISetMask(hierarchy_bits, XI_HierarchyChanged);
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof raw_bits, raw_bits},
                            {XIAllDevices, sizeof hierarchy_bits, hierarchy_bits}};
    XISelectEvents(display, root, masks, 2);
    if (xkb_event_base >= 0) {
      XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                      XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
      XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);
    }
    // Learnt after the selections, so that a change from here on arrives as an event.
    session->knowledge().load_keyboard(display);
    session->knowledge().load_devices(display);
    XkbStateRec state{};
    if (xkb_event_base >= 0 && XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
      session->knowledge().set_locked_modifiers(state.locked_mods);
    }
    // Selected once the server has seen the requests.
    XSync(display, False);
    return std::unique_ptr<HookSession>(std::move(session));
  }

  bool can_swallow() const override { return false; }

  Availability availability() const override {
    const char* wayland = options_.getenv("WAYLAND_DISPLAY");
    const char* session = options_.getenv("XDG_SESSION_TYPE");
    if ((wayland && *wayland) || (session && std::strcmp(session, "wayland") == 0)) {
      return {false, "global key events are not available on a Wayland session"};
    }
    if (display_name().empty()) return {false, "no X display (DISPLAY is not set)"};
    return {};
  }

 private:
  std::string display_name() const {
    if (!options_.display.empty()) return options_.display;
    const char* env = options_.getenv("DISPLAY");
    return env ? env : "";
  }

  X11SourceOptions options_;
};

}  // namespace

std::shared_ptr<InputSource> make_x11_input_source(X11SourceOptions options) {
  return std::make_shared<X11InputSource>(std::move(options));
}

}  // namespace tobrin_keys
