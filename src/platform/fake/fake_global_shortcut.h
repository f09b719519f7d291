#pragma once
// FakeGlobalShortcut: a GlobalShortcut without a desktop. Like the real
// service it refuses a combination registered twice or held by another
// program, refuses to release one it does not hold, and calls the handlers
// on a thread of its own, once per real press and once per release (a
// repeated press of a held key gives nothing).
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/global_shortcut.h"

namespace murmel::platform::fake {

class FakeGlobalShortcut final : public GlobalShortcut {
 public:
  FakeGlobalShortcut();
  ~FakeGlobalShortcut() override;

  Availability availability() const override;
  util::Status register_shortcut(const ServiceShortcut& shortcut, Handler handler) override;
  util::Status unregister(const ServiceShortcut& shortcut) override;
  bool is_registered(const ServiceShortcut& shortcut) const override;

  // Control: another program holds `shortcut` (registration refused).
  void hold_elsewhere(const ServiceShortcut& shortcut);
  // Control: the session offers no global shortcuts.
  void set_unavailable(std::string reason);

  // The user presses or releases the combination. Returns at once; the
  // handler runs on the service thread. Input for a combination nobody
  // registered goes to the focused application and is dropped here.
  void press(const ServiceShortcut& shortcut);
  void release(const ServiceShortcut& shortcut);
  // Waits until every handler call queued so far has returned.
  void flush();

  std::size_t registered_count() const;

 private:
  struct Input {
    ServiceShortcut shortcut;
    ShortcutState state;
  };
  struct Entry {
    std::shared_ptr<Handler> handler;
    bool down = false;
  };

  void input(const ServiceShortcut& shortcut, ShortcutState state);
  void serve(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint32_t, Entry> registered_;
  std::set<std::uint32_t> held_elsewhere_;
  std::optional<std::string> unavailable_;
  std::deque<Input> queue_;
  std::size_t queued_ = 0;
  std::size_t delivered_ = 0;
  std::jthread thread_;  // last
};

}  // namespace murmel::platform::fake
