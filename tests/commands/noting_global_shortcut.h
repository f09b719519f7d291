/*
 * Wraps the fake global-shortcut service. Register and unregister calls go to the wrapped service
 * unchanged, and each one is noted, with its outcome, in a list guarded by a mutex. Queries pass
 * through without being noted, and holds() asks the wrapped service directly by binding text.
 */
#pragma once
// The global-shortcut service double with a note of every call in order:
// "register control+Space", "unregister shift+control+KeyA", with
// " refused: <why>" when the service said no.
#include <mutex>
#include <string>
#include <vector>

#include "platform/fake/fake_global_shortcut.h"

namespace murmel::commands::test {

class NotingGlobalShortcut final : public platform::GlobalShortcut {
 public:
  Availability availability() const override { return service.availability(); }
  // The service's status is returned as given, so callers see the same success or refusal.
  util::Status register_shortcut(const platform::ServiceShortcut& shortcut, Handler handler) override {
    return note("register", shortcut, service.register_shortcut(shortcut, std::move(handler)));
  }
  util::Status unregister(const platform::ServiceShortcut& shortcut) override {
    return note("unregister", shortcut, service.unregister(shortcut));
  }
  // Queries are not noted, so calls() lists only register and unregister attempts.
  bool is_registered(const platform::ServiceShortcut& shortcut) const override {
    return service.is_registered(shortcut);
  }

  bool holds(const char* binding_text) const {
    return service.is_registered(platform::parse_service_shortcut(binding_text).value());
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Lets a test note only the calls made after a given point.
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  platform::fake::FakeGlobalShortcut service;

 private:
  // Appends " refused: " and the service's error only when the status failed, then passes that
  // status on unchanged.
  util::Status note(const char* what, const platform::ServiceShortcut& shortcut, util::Status done) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::string(what) + " " + platform::service_shortcut_text(shortcut) +
                     (done ? "" : " refused: " + done.error()));
    return done;
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace murmel::commands::test
