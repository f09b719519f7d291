#pragma once
// ModelHold: taken by the dictation pipeline when a dictation starts and
// dropped when its transcription ends or the recording is cancelled. While
// any hold lives the idle watcher leaves the engine loaded, so a dictation
// longer than the unload limit is still transcribed; dropping a hold counts as
// activity.
#include <functional>
#include <utility>

namespace murmel::transcription {

class ModelHold {
 public:
  ModelHold() = default;
  explicit ModelHold(std::function<void()> release) : release_(std::move(release)) {}
  ModelHold(ModelHold&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  ModelHold& operator=(ModelHold&& other) noexcept {
    if (this != &other) {
      reset();
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  ModelHold(const ModelHold&) = delete;
  ModelHold& operator=(const ModelHold&) = delete;
  ~ModelHold() { reset(); }

  // Drops the hold now (the destructor then does nothing).
  void reset() {
    if (release_) std::exchange(release_, nullptr)();
  }
  explicit operator bool() const { return static_cast<bool>(release_); }

 private:
  std::function<void()> release_;
};

}  // namespace murmel::transcription
