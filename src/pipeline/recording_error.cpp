/*
 * Turns a recording-start error text into the "recording-error" payload. The type is chosen by
 * audio::is_microphone_access_denied, and the raw text goes in as detail.
 */
#include "pipeline/recording_error.h"

#include <string>

#include "audio/input_stream.h"

namespace murmel::pipeline {

std::string_view recording_error_type(std::string_view error) {
  return audio::is_microphone_access_denied(error) ? "microphone_permission_denied" : "unknown";
}

platform::EventPayload recording_error_payload(std::string_view error) {
  platform::EventPayload payload = platform::EventPayload::object();
  payload["error_type"] = std::string(recording_error_type(error));
  payload["detail"] = std::string(error);
  return payload;
}

}  // namespace murmel::pipeline
