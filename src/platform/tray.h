#pragma once
// Tray: one icon in the desktop's notification area with a context menu.
// The menu is plain data; the layer builds the toolkit's menu from it and
// reports activations by item id. Touched only on the main thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace murmel::platform {

struct MenuEntry {
  enum class Kind { Item, CheckItem, Submenu, Separator };

  Kind kind = Kind::Item;
  std::string id;           // empty for separators
  std::string label;
  bool enabled = true;
  bool checked = false;     // check items only
  std::string accelerator;  // shown beside the label, e.g. "Ctrl+Q"; empty for none
  std::vector<MenuEntry> children;  // submenus only

  bool operator==(const MenuEntry&) const = default;

  static MenuEntry item(std::string id, std::string label, bool enabled = true, std::string accelerator = {}) {
    return {Kind::Item, std::move(id), std::move(label), enabled, false, std::move(accelerator), {}};
  }
  static MenuEntry check_item(std::string id, std::string label, bool checked) {
    return {Kind::CheckItem, std::move(id), std::move(label), true, checked, {}, {}};
  }
  static MenuEntry submenu(std::string id, std::string label, std::vector<MenuEntry> children) {
    return {Kind::Submenu, std::move(id), std::move(label), true, false, {}, std::move(children)};
  }
  static MenuEntry separator() { return {Kind::Separator, {}, {}, true, false, {}, {}}; }
};

struct MenuModel {
  std::vector<MenuEntry> entries;
  bool operator==(const MenuModel&) const = default;
};

class Tray {
 public:
  // Receives the id of the activated item (main thread).
  using MenuHandler = std::function<void(std::string_view id)>;
  // Receives whether a notification-area host showed up in time (main thread).
  using HostAnswer = std::function<void(bool present)>;

  virtual ~Tray() = default;

  // Loads the PNG file and shows it as the icon. A file that cannot be read
  // as a picture fails and leaves the current picture in place.
  virtual util::Status set_icon(const std::filesystem::path& png) = 0;
  // Replaces the whole menu. Building it never reports activations: only a
  // user's click (or a remote activation) reaches the handler.
  virtual util::Status set_menu(const MenuModel& menu) = 0;
  // Shows or hides the icon; icon and menu keep changing while hidden.
  virtual util::Status set_visible(bool visible) = 0;
  virtual bool visible() const = 0;
  // Set once, before the first menu.
  virtual void set_menu_handler(MenuHandler handler) = 0;

  // Calls `answer` once: true as soon as a host is registered (at once when
  // one already is), false when none appeared within `timeout`. Returns
  // without waiting; the main loop keeps running meanwhile.
  virtual void wait_for_host(std::chrono::milliseconds timeout, HostAnswer answer) = 0;
};

}  // namespace murmel::platform
