#include "keyhook/x11_keysym_map.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include "keyhook/virtual_keys.h"

namespace tobrin_keys::x11 {

KeysymMapping map_keysym(unsigned long sym) {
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

bool is_keypad_navigation(unsigned long sym) {
  switch (sym) {
    case XK_KP_Home: case XK_KP_End: case XK_KP_Prior: case XK_KP_Next: case XK_KP_Left: case XK_KP_Up:
    case XK_KP_Right: case XK_KP_Down: case XK_KP_Insert: case XK_KP_Delete: case XK_KP_Begin:
      return true;
    default:
      return false;
  }
}

}  // namespace tobrin_keys::x11
