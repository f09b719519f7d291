#pragma once
// The tray over libayatana-appindicator3: a StatusNotifierItem with its menu
// exported over D-Bus (com.canonical.dbusmenu), built as a GtkMenu.
// Make, use and drop on the GTK thread, after GTK is initialised.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"
#include "util/result.h"

namespace murmel::platform::linux_impl {

class AyatanaTray final : public Tray {
 public:
  // The indicator shows `first_icon`; fails when that file is no picture.
  static util::Result<std::shared_ptr<AyatanaTray>> create(const std::string& id,
                                                           const std::filesystem::path& first_icon);
  ~AyatanaTray() override;
  AyatanaTray(const AyatanaTray&) = delete;
  AyatanaTray& operator=(const AyatanaTray&) = delete;

  util::Status set_icon(const std::filesystem::path& png) override;
  util::Status set_menu(const MenuModel& menu) override;
  util::Status set_visible(bool visible) override;
  bool visible() const override { return visible_; }
  void set_menu_handler(MenuHandler handler) override { handler_ = std::move(handler); }
  void wait_for_host(std::chrono::milliseconds timeout, HostAnswer answer) override;

  // Called by the menu items' "activate" handlers.
  void activated(const char* id) const;

  // One pending wait_for_host (defined with the D-Bus code).
  struct HostWait;

 private:
  AyatanaTray() = default;

  void* indicator_ = nullptr;  // AppIndicator*, owned
  void* menu_ = nullptr;       // GtkMenu*, owned (one reference)
  bool visible_ = true;
  MenuHandler handler_;
  std::vector<std::shared_ptr<HostWait>> waits_;
};

}  // namespace murmel::platform::linux_impl
