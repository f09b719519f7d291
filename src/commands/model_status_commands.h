#pragma once
// The loaded model's state: the idle unload limit, whether a model is
// loaded (and which), and unloading it on request.
#include <optional>
#include <string>

#include "commands/app_handle.h"
#include "commands/wire_traits.h"
#include "platform/store.h"
#include "settings/settings_enums.h"
#include "transcription/transcription_manager.h"
#include "util/result.h"

namespace murmel::commands {

struct ModelLoadStatus {
  bool is_loaded = false;
  std::optional<std::string> current_model;
};

template <>
struct NamedWire<ModelLoadStatus> {
  static constexpr std::string_view kName = "ModelLoadStatus";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const ModelLoadStatus& v);
};

// The idle watcher reads the new limit at its next check.
void set_model_unload_timeout(const AppHandle& app, platform::Store& store, settings::ModelUnloadTimeout timeout);
util::Result<ModelLoadStatus> get_model_load_status(const AppHandle& app,
                                                    transcription::TranscriptionManager& transcription_manager);
util::Status unload_model_manually(const AppHandle& app, transcription::TranscriptionManager& transcription_manager);

}  // namespace murmel::commands
