#pragma once
// Release of the shortcut to the text at the paste double, against the
// engine's transcribe call alone on the same samples, interleaved round by
// round, with the time of each step in between.
#include <filesystem>

namespace murmel::bench {

struct DictationBenchOptions {
  int rounds = 24;   // timed rounds of one dictation and one engine-alone call
  int warmups = 2;   // untimed rounds first
  std::filesystem::path model;  // the stand-in model folder
};

// Prints the figures and the goal's verdict; 0 when the runs succeeded.
int dictation_latency(const DictationBenchOptions& options);

}  // namespace murmel::bench
