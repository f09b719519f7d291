#pragma once
// RecorderCommand: what the recorder's callers send to its worker.
#include <vector>

#include "util/channel.h"

namespace murmel::audio {

using ReplyChannel = util::ChannelPtr<std::vector<float>>;

struct RecorderCommand {
  enum class Kind {
    Start,     // begin a recording
    Stop,      // end it; the worker answers on `reply` with its 16 kHz mono samples
    Shutdown,  // end the worker
  };
  Kind kind = Kind::Start;
  ReplyChannel reply;  // Stop only

  static RecorderCommand Start() { return {Kind::Start, nullptr}; }
  static RecorderCommand Stop(ReplyChannel reply) { return {Kind::Stop, std::move(reply)}; }
  static RecorderCommand Shutdown() { return {Kind::Shutdown, nullptr}; }
};

}  // namespace murmel::audio
