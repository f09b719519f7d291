/*
 * Records what the application asks of the tray. set_icon checks the file against the PNG
 * signature before it takes the lock, so a refused picture leaves icon_ and shown_ unchanged.
 * Menus are copied whole and counted, and click searches the installed copy. Host waits are queued
 * while no host is present and are later answered true by set_host_present(true) or false by
 * expire_host_waits.
 */
#include "platform/fake/fake_tray.h"

#include <array>
#include <fstream>

namespace murmel::platform::fake {
namespace {

bool is_png(const std::filesystem::path& file) {
  static constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::ifstream in(file, std::ios::binary);
  std::array<char, 8> head{};
  // A file that cannot be opened, or is shorter than eight bytes, fails the read and is refused.
  if (!in.read(head.data(), head.size())) return false;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (static_cast<unsigned char>(head[i]) != kSignature[i]) return false;
  return true;
}

// Searches depth first. Separators never match, and a submenu is searched but is not matched by
// its own id. A disabled entry does not end the search, so an enabled entry with the same id
// elsewhere still matches.
const MenuEntry* find_enabled(const std::vector<MenuEntry>& entries, const std::string& id) {
  for (const auto& entry : entries) {
    if (entry.kind == MenuEntry::Kind::Submenu) {
      if (auto* found = find_enabled(entry.children, id)) return found;
    } else if (entry.kind != MenuEntry::Kind::Separator && entry.id == id && entry.enabled) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

util::Status FakeTray::set_icon(const std::filesystem::path& png) {
  if (!is_png(png)) return util::fail("Couldn't recognize the image file format for file " + png.string());
  std::lock_guard lock(mutex_);
  icon_ = png;
  // shown_ keeps every accepted picture in order, repeats included.
  shown_.push_back(png);
  return util::ok();
}

util::Status FakeTray::set_menu(const MenuModel& menu) {
  std::lock_guard lock(mutex_);
  menu_ = menu;
  ++menus_;
  return util::ok();
}

util::Status FakeTray::set_visible(bool visible) {
  std::lock_guard lock(mutex_);
  visible_ = visible;
  return util::ok();
}

bool FakeTray::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

void FakeTray::set_menu_handler(MenuHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// The timeout is ignored. When a host is present, the answer is called after the lock is released,
// so it may call back into the tray.
void FakeTray::wait_for_host(std::chrono::milliseconds, HostAnswer answer) {
  std::unique_lock lock(mutex_);
  if (!host_) {
    waits_.push_back(std::move(answer));
    return;
  }
  lock.unlock();
  answer(true);
}

std::optional<std::filesystem::path> FakeTray::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

std::vector<std::filesystem::path> FakeTray::icons_shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

MenuModel FakeTray::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

std::size_t FakeTray::menus_installed() const {
  std::lock_guard lock(mutex_);
  return menus_;
}

bool FakeTray::click(const std::string& id) {
  MenuHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (!find_enabled(menu_.entries, id)) return false;
    // The handler is copied under the lock and called outside it, so it can install a new menu or
    // handler without deadlocking.
    handler = handler_;
  }
  if (handler) handler(id);
  return true;
}

void FakeTray::set_host_present(bool present) {
  std::vector<HostAnswer> waits;
  {
    std::lock_guard lock(mutex_);
    host_ = present;
    // Setting the host absent keeps queued waits pending. Once a host is present, later waits are
    // answered at once.
    if (present) waits.swap(waits_);
  }
  for (auto& answer : waits) answer(true);
}

void FakeTray::expire_host_waits() {
  std::vector<HostAnswer> waits;
  {
    std::lock_guard lock(mutex_);
    // Answers false whatever the host state and empties the queue, so each answer runs only once.
    waits.swap(waits_);
  }
  for (auto& answer : waits) answer(false);
}

}  // namespace murmel::platform::fake
