#pragma once
// FakeTray: the tray as a recorder. Pictures are read as the real layer reads
// them (a file that is not a PNG is refused and the old picture stays), menus
// are kept as plain data, and a click reaches the handler only for an item
// that exists and is enabled in the installed menu, as on a desktop.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace murmel::platform::fake {

class FakeTray final : public Tray {
 public:
  util::Status set_icon(const std::filesystem::path& png) override;
  util::Status set_menu(const MenuModel& menu) override;
  util::Status set_visible(bool visible) override;
  bool visible() const override;
  void set_menu_handler(MenuHandler handler) override;
  // Answers at once when a host is there, else when one is announced or
  // the test lets the time run out.
  void wait_for_host(std::chrono::milliseconds timeout, HostAnswer answer) override;

  // Control interface.
  std::optional<std::filesystem::path> icon() const;
  std::vector<std::filesystem::path> icons_shown() const;
  MenuModel menu() const;
  std::size_t menus_installed() const;
  // Clicks the item `id` of the installed menu (submenus searched too).
  // False, and nothing delivered, when no enabled item has that id.
  bool click(const std::string& id);
  void set_host_present(bool present);  // answers pending waits with true
  void expire_host_waits();             // answers pending waits with false

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> icon_;
  std::vector<std::filesystem::path> shown_;
  MenuModel menu_;
  std::size_t menus_ = 0;
  bool visible_ = true;
  bool host_ = false;
  MenuHandler handler_;
  std::vector<HostAnswer> waits_;
};

}  // namespace murmel::platform::fake
