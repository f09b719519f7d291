#pragma once
// FakeTranscriptionService: a TranscriptionService without an engine. Loads
// follow the manager's checks against the catalogue and its events; a test
// can make the next load fail or hold a load until it lets it go.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/model_manager.h"
#include "models/transcription_service.h"
#include "platform/events.h"

namespace murmel::models::fake {

class FakeTranscriptionService final : public TranscriptionService {
 public:
  // `models` and `events` are not owned and must outlive the fake.
  FakeTranscriptionService(const ModelManager& models, platform::Events& events);

  util::Status load_model(const std::string& model_id) override;
  void unload_model() override;
  std::optional<std::string> get_current_model() const override;
  util::Status emit_model_state(const ModelStateEvent& event) override;
  std::shared_ptr<LoadingFlag> loading_flag() const override { return loading_; }

  // The engine cannot be built for the next load: it fails with this text.
  void fail_next_load(std::string engine_error);
  // Loads wait inside load_model until release_loads() (or hold_loads(false)).
  void hold_loads(bool hold);
  void release_loads() { hold_loads(false); }
  // Waits (real time) until `n` loads have entered load_model.
  bool wait_for_loads_started(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  std::vector<std::string> loads() const;  // ids passed to load_model, in order
  int unloads() const;

 private:
  const ModelManager& models_;
  platform::Events& events_;
  std::shared_ptr<LoadingFlag> loading_ = std::make_shared<LoadingFlag>();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<std::string> current_;
  std::optional<std::string> fail_next_;
  bool hold_ = false;
  std::vector<std::string> loads_;
  int unloads_ = 0;
};

}  // namespace murmel::models::fake
