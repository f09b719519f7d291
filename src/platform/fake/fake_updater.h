#pragma once
// FakeUpdater: answers checks and installs as scripted and records the
// offers it was asked to install, like the real one would without the
// network or the folder swap.
#include <mutex>
#include <string>
#include <vector>

#include "platform/updater.h"

namespace murmel::platform::fake {

class FakeUpdater final : public Updater {
 public:
  util::Result<std::optional<UpdateOffer>> check() override {
    std::lock_guard lock(mutex_);
    ++checks_;
    return check_answer_;
  }
  util::Status download_and_install(const UpdateOffer& offer, const Progress& on_chunk,
                                    const Finished& on_download_finished) override {
    {
      std::lock_guard lock(mutex_);
      installs_.push_back(offer.version);
    }
    if (on_chunk) on_chunk(offer.url.size(), offer.url.size());
    if (on_download_finished) on_download_finished();
    std::lock_guard lock(mutex_);
    return install_answer_;
  }

  // Control interface.
  void answer_check(util::Result<std::optional<UpdateOffer>> answer) {
    std::lock_guard lock(mutex_);
    check_answer_ = std::move(answer);
  }
  void answer_install(util::Status answer) {
    std::lock_guard lock(mutex_);
    install_answer_ = std::move(answer);
  }
  int checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
  }
  std::vector<std::string> installs() const {
    std::lock_guard lock(mutex_);
    return installs_;
  }

 private:
  mutable std::mutex mutex_;
  util::Result<std::optional<UpdateOffer>> check_answer_{std::optional<UpdateOffer>()};
  util::Status install_answer_;
  int checks_ = 0;
  std::vector<std::string> installs_;
};

}  // namespace murmel::platform::fake
