#pragma once
// AudioChunk: what the capture callback sends to the recorder worker.
#include <vector>

#include "util/channel.h"

namespace murmel::audio {

struct AudioChunk {
  enum class Kind {
    Samples,      // mono samples at the device rate, nominally in [-1, 1]
    EndOfStream,  // no further samples of the current recording will come
  };
  Kind kind = Kind::Samples;
  std::vector<float> samples;  // empty for EndOfStream

  static AudioChunk Samples(std::vector<float> data) { return {Kind::Samples, std::move(data)}; }
  static AudioChunk EndOfStream() { return {Kind::EndOfStream, {}}; }
  bool is_end_of_stream() const { return kind == Kind::EndOfStream; }
};

using AudioChannel = util::ChannelPtr<AudioChunk>;

}  // namespace murmel::audio
