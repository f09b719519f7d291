/*
 * Implements the load status record's wire form and the commands that set the idle unload limit,
 * report whether a model is loaded, and unload it.
 */
#include "commands/model_status_commands.h"

#include "settings/settings_store.h"
#include "transcription/transcription_manager.h"

namespace murmel::commands {

NamedTypeDescription NamedWire<ModelLoadStatus>::define(TypeRegistry& r) {
  NamedTypeDescription d;
  d.location = "src/commands/model_status_commands.h";
  d.fields.push_back({"is_loaded", WireTraits<bool>::describe(r), false, {}});
  d.fields.push_back({"current_model", WireTraits<std::optional<std::string>>::describe(r), false, {}});
  return d;
}

Json NamedWire<ModelLoadStatus>::encode(const ModelLoadStatus& v) {
  Json out = Json::object();
  out["is_loaded"] = v.is_loaded;
  // An absent model is written as JSON null, matching the optional string type the description
  // gives current_model.
  out["current_model"] = v.current_model ? Json(*v.current_model) : Json(nullptr);
  return out;
}

void set_model_unload_timeout(const AppHandle&, platform::Store& store, settings::ModelUnloadTimeout timeout) {
  settings::update_settings(store, [&](settings::AppSettings& s) { s.model_unload_timeout = timeout; });
}

util::Result<ModelLoadStatus> get_model_load_status(const AppHandle&,
                                                    transcription::TranscriptionManager& transcription_manager) {
  ModelLoadStatus status;
  {
    // Held for the test only.
    auto engine = transcription_manager.lock_engine();
    status.is_loaded = engine.has_engine();
  }
  // Read after the engine lock is released, so the name and the loaded flag come from two separate
  // moments.
  status.current_model = transcription_manager.get_current_model();
  return status;
}

util::Status unload_model_manually(const AppHandle&, transcription::TranscriptionManager& transcription_manager) {
  // The unload gives nothing back, so this command always reports success.
  transcription_manager.unload_model();
  return util::ok();
}

}  // namespace murmel::commands
