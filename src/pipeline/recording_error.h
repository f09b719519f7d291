#pragma once
// The "recording-error" event of a failed recording start: the only pipeline
// failure the user is shown.
#include <string_view>

#include "platform/events.h"

namespace murmel::pipeline {

inline constexpr const char* kRecordingErrorEvent = "recording-error";

// "microphone_permission_denied" when the text names a denied access, else "unknown".
std::string_view recording_error_type(std::string_view error);

// {"error_type": ..., "detail": error}, in that order.
platform::EventPayload recording_error_payload(std::string_view error);

}  // namespace murmel::pipeline
