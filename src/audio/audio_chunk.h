#pragma once
// AudioChunk: what the capture callback sends to the recorder worker.
#include <variant>
#include <vector>

#include "util/channel.h"

namespace murmel::audio {

// Mono samples at the device rate, nominally in [-1, 1].
struct Samples {
  std::vector<float> data;
};

// No further samples of the current recording will come.
struct EndOfStream {};

using AudioChunk = std::variant<Samples, EndOfStream>;

using AudioChannel = util::ChannelPtr<AudioChunk>;

}  // namespace murmel::audio
