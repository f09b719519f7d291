#pragma once
// The generated stand-in Parakeet folders (tests/fixtures) and the audio that
// scripts what their greedy decoding emits: frame t of 128 samples carries
// how many tokens are due by its end, the blank id and the token script.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace murmel::transcription::testing {

inline std::filesystem::path standin_folder(std::string_view variant) {
  return std::filesystem::path(MURMEL_PARAKEET_STANDINS) / std::string(variant);
}

inline std::vector<float> scripted_samples(const std::vector<std::int32_t>& tokens,
                                           const std::vector<std::int32_t>& due_by_frame) {
  constexpr std::size_t kFrame = 128;
  constexpr float kBlank = 8192.0f;
  std::vector<float> samples(due_by_frame.size() * kFrame, 0.0f);
  for (std::size_t t = 0; t < due_by_frame.size(); ++t) {
    float* frame = samples.data() + t * kFrame;
    frame[0] = static_cast<float>(due_by_frame[t]);
    frame[1] = 0.0f;   // duration scores below the token's
    frame[2] = -1.0f;  // no tie
    frame[3] = -1.0f;  // no NaN
    frame[4] = kBlank;
    for (std::size_t k = 0; k < tokens.size(); ++k) frame[5 + k] = static_cast<float>(tokens[k]);
  }
  return samples;
}

}  // namespace murmel::transcription::testing
