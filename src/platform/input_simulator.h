#pragma once
// InputSimulator: synthetic keyboard input into whichever application has
// the focus, and the mouse cursor's position. Not thread-safe: callers
// serialise through the lock of the registered simulator state.
#include <cstdint>
#include <string_view>

#include "util/result.h"

namespace murmel::platform {

// The named keys of the paste and submit sequences. V and Insert are the
// physical keys, whatever the keyboard layout prints on them.
enum class SimulatedKey { Control, Shift, Meta, Return, Tab, V, Insert };

enum class KeyDirection { Press, Release, Click };

struct CursorPosition {
  std::int32_t x = 0;  // screen pixels, as the desktop reports them
  std::int32_t y = 0;
};

class InputSimulator {
 public:
  virtual ~InputSimulator() = default;

  // Fails with the reason when this session offers no synthetic input.
  virtual util::Status available() const = 0;

  // Press: key down; Release: key up; Click: down then up, sent together.
  virtual util::Status key(SimulatedKey key, KeyDirection direction) = 0;

  // Types UTF-8 text by code point, independent of the keyboard layout: a
  // line feed is a Return click, a tab a Tab click. A text holding NUL fails
  // with "the text contained a null byte" before any key is sent.
  virtual util::Status type_text(std::string_view text) = 0;

  virtual util::Result<CursorPosition> cursor_position() = 0;

  // True while key events this simulator sent may still be on their way to
  // listeners of the desktop's input (from the first event of a call until
  // shortly after its last one). Any thread.
  virtual bool keys_in_flight() const = 0;
};

inline constexpr std::string_view kNullByteError = "the text contained a null byte";

}  // namespace murmel::platform
