#pragma once
// RecorderCommand: what the recorder's callers send to its worker.
#include <variant>
#include <vector>

#include "util/channel.h"

namespace murmel::audio {

using ReplyChannel = util::ChannelPtr<std::vector<float>>;

struct StartCommand {};
// Ends the recording; the worker answers with its 16 kHz mono samples.
struct StopCommand {
  ReplyChannel reply;
};
struct ShutdownCommand {};

using RecorderCommand = std::variant<StartCommand, StopCommand, ShutdownCommand>;

}  // namespace murmel::audio
