#pragma once
// A private D-Bus session for one test programme, and on it the two sides a
// desktop panel plays for a tray icon: a StatusNotifierWatcher that reports a
// registered host and records the items, and a client of an item's exported
// menu (com.canonical.dbusmenu). Each side has its own connection and thread,
// so the test's own thread stays free to run the GTK main loop.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murmel::app::testing {

// dbus-daemon --session on a private socket; stopped when the object goes.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  // Empty when the daemon did not start.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// org.kde.StatusNotifierWatcher with one registered host.
class StatusNotifierWatcher {
 public:
  explicit StatusNotifierWatcher(const std::string& bus_address);
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  // True once the watcher owns its name.
  bool wait_until_owned(std::chrono::milliseconds bound);
  struct Item {
    std::string bus_name;     // the registering connection
    std::string object_path;  // as registered (a path, or a bus name meaning the default path)
  };
  std::vector<Item> items() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// One entry of an exported menu.
struct ExportedEntry {
  int id = 0;
  std::string type;   // "standard" or "separator"
  std::string label;
  bool enabled = true;
  bool submenu = false;
  std::vector<ExportedEntry> children;
};

// Blocking calls on a connection of their own; call off the GTK thread.
class DbusMenuClient {
 public:
  explicit DbusMenuClient(const std::string& bus_address);
  ~DbusMenuClient();
  DbusMenuClient(const DbusMenuClient&) = delete;
  DbusMenuClient& operator=(const DbusMenuClient&) = delete;

  // The item's "Menu" property; none when it cannot be read.
  std::optional<std::string> menu_path(const StatusNotifierWatcher::Item& item);
  // A string or object-path property of the item ("IconName", "IconThemePath").
  std::optional<std::string> item_property(const StatusNotifierWatcher::Item& item, const std::string& name);
  // The whole layout under the root; none on a failed call.
  std::optional<std::vector<ExportedEntry>> layout(const std::string& bus_name, const std::string& menu_path);
  // Sends a "clicked" event for the entry, as a panel does on a click.
  bool click(const std::string& bus_name, const std::string& menu_path, int id);

 private:
  void* connection_ = nullptr;  // GDBusConnection*
};

}  // namespace murmel::app::testing
