#include "keyhook/x11_input_source.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/XF86keysym.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "keyhook/system_keyboard_state.h"
#include "keyhook/virtual_keys.h"

namespace tobrin_keys {
namespace {

struct Mapping {
  std::uint16_t vk = vk::NoMapping;
  bool extended = false;
};

Mapping map_keysym(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return {vk::letter(static_cast<char>('A' + (sym - XK_a)))};
  if (sym >= XK_A && sym <= XK_Z) return {vk::letter(static_cast<char>('A' + (sym - XK_A)))};
  if (sym >= XK_0 && sym <= XK_9) return {vk::digit(static_cast<int>(sym - XK_0))};
  if (sym >= XK_F1 && sym <= XK_F24) return {vk::function(static_cast<int>(sym - XK_F1) + 1)};
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return {vk::numpad(static_cast<int>(sym - XK_KP_0))};
  switch (sym) {
    case XK_Shift_L: return {vk::LShift};
    case XK_Shift_R: return {vk::RShift};
    case XK_Control_L: return {vk::LControl};
    case XK_Control_R: return {vk::RControl, true};
    case XK_Alt_L: case XK_Meta_L: return {vk::LMenu};
    case XK_Alt_R: case XK_Meta_R: case XK_ISO_Level3_Shift: case XK_Mode_switch: return {vk::RMenu, true};
    case XK_Super_L: return {vk::LWin, true};
    case XK_Super_R: return {vk::RWin, true};
    case XK_Menu: return {vk::Apps, true};
    case XK_BackSpace: return {vk::Back};
    case XK_Tab: case XK_ISO_Left_Tab: return {vk::Tab};
    case XK_Return: return {vk::Return};
    case XK_KP_Enter: return {vk::Return, true};
    case XK_Escape: return {vk::Escape};
    case XK_space: return {vk::Space};
    case XK_Caps_Lock: return {vk::Capital};
    case XK_Num_Lock: return {vk::NumLock, true};
    case XK_Scroll_Lock: return {vk::Scroll};
    case XK_Pause: return {vk::Pause};
    case XK_Print: return {vk::Snapshot, true};
    case XK_Home: return {vk::Home, true};
    case XK_End: return {vk::End, true};
    case XK_Prior: return {vk::Prior, true};
    case XK_Next: return {vk::Next, true};
    case XK_Left: return {vk::Left, true};
    case XK_Up: return {vk::Up, true};
    case XK_Right: return {vk::Right, true};
    case XK_Down: return {vk::Down, true};
    case XK_Insert: return {vk::Insert, true};
    case XK_Delete: return {vk::Delete, true};
    // The number pad without Num Lock: the same codes, not extended.
    case XK_KP_Home: return {vk::Home};
    case XK_KP_End: return {vk::End};
    case XK_KP_Prior: return {vk::Prior};
    case XK_KP_Next: return {vk::Next};
    case XK_KP_Left: return {vk::Left};
    case XK_KP_Up: return {vk::Up};
    case XK_KP_Right: return {vk::Right};
    case XK_KP_Down: return {vk::Down};
    case XK_KP_Insert: return {vk::Insert};
    case XK_KP_Delete: return {vk::Delete};
    case XK_KP_Begin: return {vk::Clear};
    case XK_KP_Multiply: return {vk::Multiply};
    case XK_KP_Add: return {vk::Add};
    case XK_KP_Separator: return {vk::Separator};
    case XK_KP_Subtract: return {vk::Subtract};
    case XK_KP_Decimal: return {vk::Decimal};
    case XK_KP_Divide: return {vk::Divide, true};
    case XK_semicolon: return {vk::Oem1};
    case XK_equal: return {vk::OemPlus};
    case XK_comma: return {vk::OemComma};
    case XK_minus: return {vk::OemMinus};
    case XK_period: return {vk::OemPeriod};
    case XK_slash: return {vk::Oem2};
    case XK_grave: return {vk::Oem3};
    case XK_bracketleft: return {vk::Oem4};
    case XK_backslash: return {vk::Oem5};
    case XK_bracketright: return {vk::Oem6};
    case XK_apostrophe: return {vk::Oem7};
    case XK_less: return {vk::Oem102};
    case XF86XK_AudioMute: return {vk::VolumeMute, true};
    case XF86XK_AudioLowerVolume: return {vk::VolumeDown, true};
    case XF86XK_AudioRaiseVolume: return {vk::VolumeUp, true};
    case XF86XK_AudioNext: return {vk::MediaNext, true};
    case XF86XK_AudioPrev: return {vk::MediaPrev, true};
    case XF86XK_AudioStop: return {vk::MediaStop, true};
    case XF86XK_AudioPlay: case XF86XK_AudioPause: return {vk::MediaPlayPause, true};
    default: return {};
  }
}

bool is_keypad_navigation(KeySym sym) {
  switch (sym) {
    case XK_KP_Home: case XK_KP_End: case XK_KP_Prior: case XK_KP_Next: case XK_KP_Left: case XK_KP_Up:
    case XK_KP_Right: case XK_KP_Down: case XK_KP_Insert: case XK_KP_Delete: case XK_KP_Begin:
      return true;
    default:
      return false;
  }
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

class X11Session final : public HookSession {
 public:
  X11Session(Display* display, int opcode, HookProcedures& procedures)
      : display_(display), opcode_(opcode), procedures_(procedures) {
    num_lock_mask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
  }

  ~X11Session() override {
    // On a lost connection XCloseDisplay would run Xlib's fatal I/O error
    // handler, which ends the process; the display is left unclosed then.
    if (!lost_) XCloseDisplay(display_);
  }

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
      return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != opcode_) return;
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

  void key(const XIRawEvent& raw, bool down) {
    auto keycode = static_cast<KeyCode>(raw.detail);
    // The unshifted keysym, like a virtual-key code that ignores Shift.
    KeySym sym = XkbKeycodeToKeysym(display_, keycode, 0, 0);
    if (is_keypad_navigation(sym) && num_lock_on()) {
      KeySym digit = XkbKeycodeToKeysym(display_, keycode, 0, 1);
      if ((digit >= XK_KP_0 && digit <= XK_KP_9) || digit == XK_KP_Decimal) sym = digit;
    }
    Mapping mapping = map_keysym(sym);
    auto report = keyboard_.transition(mapping.vk, down, mapping.extended);
    KeyboardRecord record;
    record.vk_code = mapping.vk;
    record.scan_code = raw.detail >= 8 ? static_cast<std::uint32_t>(raw.detail - 8) : 0;
    record.flags = report.flags | (is_xtest(raw.sourceid) ? kKeyFlagInjected : 0);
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
    record.flags = is_xtest(raw.sourceid) ? kMouseFlagInjected : 0;
    record.time = static_cast<std::uint32_t>(raw.time);
    procedures_.mouse_hook_proc(message, record);
  }

  bool num_lock_on() {
    XkbStateRec state;
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return false;
    return (state.locked_mods & num_lock_mask_) != 0;
  }

  // XTest's slave devices are named "... XTEST keyboard" / "... XTEST pointer".
  bool is_xtest(int device) {
    auto it = xtest_.find(device);
    if (it != xtest_.end()) return it->second;
    bool xtest = false;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display_, device, &count)) {
      xtest = count > 0 && info[0].name && std::strstr(info[0].name, "XTEST") != nullptr;
      XIFreeDeviceInfo(info);
    }
    xtest_.emplace(device, xtest);
    return xtest;
  }

  Display* display_;
  int opcode_;
  HookProcedures& procedures_;
  SystemKeyboardState keyboard_;
  std::unordered_map<int, bool> xtest_;
  unsigned int num_lock_mask_ = 0;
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
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
      XCloseDisplay(display);
      return InstallFailure{HookKind::Keyboard, "the X server has no XInput 2 extension"};
    }
    // The connection belongs to the session from here on.
    auto session = std::make_unique<X11Session>(display, opcode, procedures);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    Window root = DefaultRootWindow(display);
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISelectEvents(display, root, &mask, 1);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISelectEvents(display, root, &mask, 1);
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
