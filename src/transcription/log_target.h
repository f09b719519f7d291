/*
 * Log target name shared by the transcription code's log calls.
 */
#pragma once

namespace murmel::transcription {

inline constexpr const char* kLogTarget = "murmel_lib::managers::transcription";

}  // namespace murmel::transcription
