#pragma once
// InputSource: where the listener's low-level keyboard and mouse input comes
// from. A source delivers input as the system's low-level hooks see it
// (virtual-key code, scan code, flags, time, extra info; mouse messages with
// their button data), on the thread that installed the hooks, and lets the
// hook procedures decide whether the input goes on to the focused
// application. The translation into hotkey terms stays in the package.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace tobrin_keys {

// Messages of the low-level keyboard hook.
enum class KeyMessage : std::uint32_t { KeyDown = 0x100, KeyUp = 0x101, SysKeyDown = 0x104, SysKeyUp = 0x105 };

// Bits of KeyboardRecord::flags.
inline constexpr std::uint32_t kKeyFlagExtended = 0x01;
inline constexpr std::uint32_t kKeyFlagLowerIlInjected = 0x02;
inline constexpr std::uint32_t kKeyFlagInjected = 0x10;
inline constexpr std::uint32_t kKeyFlagAltDown = 0x20;
inline constexpr std::uint32_t kKeyFlagUp = 0x80;

struct KeyboardRecord {
  std::uint32_t vk_code = 0;  // the low 16 bits carry the virtual-key code
  std::uint32_t scan_code = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;  // milliseconds, the source's own time base
  std::uintptr_t extra_info = 0;
};

// Messages of the low-level mouse hook (values of the window messages).
enum class MouseMessage : std::uint32_t {
  Move = 0x200,
  LeftDown = 0x201,
  LeftUp = 0x202,
  LeftDoubleClick = 0x203,
  RightDown = 0x204,
  RightUp = 0x205,
  RightDoubleClick = 0x206,
  MiddleDown = 0x207,
  MiddleUp = 0x208,
  MiddleDoubleClick = 0x209,
  Wheel = 0x20A,
  XDown = 0x20B,
  XUp = 0x20C,
  XDoubleClick = 0x20D,
  HorizontalWheel = 0x20E,
};

// Bit of MouseRecord::flags.
inline constexpr std::uint32_t kMouseFlagInjected = 0x01;
// High word of MouseRecord::mouse_data for the X buttons.
inline constexpr std::uint16_t kXButton1 = 1;
inline constexpr std::uint16_t kXButton2 = 2;

struct MouseRecord {
  std::int32_t x = 0;  // screen position in pixels, when the source knows it
  std::int32_t y = 0;
  std::uint32_t mouse_data = 0;  // high word: X button number or wheel delta
  std::uint32_t flags = 0;
  std::uint32_t time = 0;  // milliseconds, the source's own time base
  std::uintptr_t extra_info = 0;
};

enum class HookVerdict { PassOn, Swallow };

// The two hook procedures. Called one at a time on the thread that installed
// them, from inside HookSession::pump.
class HookProcedures {
 public:
  virtual ~HookProcedures() = default;
  virtual HookVerdict keyboard_hook_proc(KeyMessage message, const KeyboardRecord& record) = 0;
  virtual HookVerdict mouse_hook_proc(MouseMessage message, const MouseRecord& record) = 0;
};

enum class PumpResult { Continue, Quit };

// The hooks of one listener thread. Used on that thread only; destroying it
// removes both hooks.
class HookSession {
 public:
  virtual ~HookSession() = default;
  // Hands pending input to the procedures; when none is pending waits at most
  // `timeout` for some. Quit: the source has ended and delivers no more.
  virtual PumpResult pump(std::chrono::milliseconds timeout) = 0;
};

enum class HookKind { Keyboard, Mouse };

struct InstallFailure {
  HookKind hook = HookKind::Keyboard;  // the hook that could not be installed
  std::string error;                   // the system's reason
};

struct Availability {
  bool available = true;
  std::string reason;  // why not, when !available
};

class InputSource {
 public:
  virtual ~InputSource() = default;

  // Installs the keyboard hook, then the mouse hook, for `procedures` (not
  // owned; must outlive the session) on the calling thread. A failed mouse
  // hook removes the keyboard hook again. Safe to call from several threads.
  virtual std::variant<std::unique_ptr<HookSession>, InstallFailure> install(HookProcedures& procedures) = 0;

  // Whether a Swallow verdict keeps the input from the focused application.
  virtual bool can_swallow() const = 0;

  // Whether the facility exists here at all (for example not on a Wayland session).
  virtual Availability availability() const = 0;
};

}  // namespace tobrin_keys
