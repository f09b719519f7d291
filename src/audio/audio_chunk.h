#pragma once
// AudioChunk: what the capture callback sends to the recorder worker.
#include <vector>

#include "util/channel.h"

namespace murmel::audio {

struct AudioChunk {
  enum class Kind {
    Samples,      // mono samples at the device rate, nominally in [-1, 1]
    EndOfStream,  // no further samples of the current recording will come
    Wake,         // from the recorder: a command is waiting, look at it now
  };
  Kind kind = Kind::Samples;
  std::vector<float> samples;  // empty for EndOfStream and Wake

  static AudioChunk Samples(std::vector<float> data) { return {Kind::Samples, std::move(data)}; }
  static AudioChunk EndOfStream() { return {Kind::EndOfStream, {}}; }
  static AudioChunk Wake() { return {Kind::Wake, {}}; }
  bool is_samples() const { return kind == Kind::Samples; }
  bool is_end_of_stream() const { return kind == Kind::EndOfStream; }
};

using AudioChannel = util::ChannelPtr<AudioChunk>;

}  // namespace murmel::audio
