// Two figures of the dictation pipeline, printed as plain text:
//  1. the coordinator's post-to-action time over 10,000 presses;
//  2. release of the shortcut -> text at the paste double, against the
//     engine's transcribe call (all three sessions) alone on the same
//     samples, interleaved, with a stand-in whose encoder takes about as
//     long as a real one, and the time of each step in between.
//
// Usage: pipeline_bench [--rounds N] [--warmups N] [--presses N] [--model DIR]
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "coordinator_latency.h"
#include "dictation_latency.h"
#include "util/log.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: pipeline_bench [--rounds N] [--warmups N] [--presses N] [--model DIR]\n");
  return 2;
}

bool parse_count(const char* text, int minimum, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < minimum || value > 1'000'000) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  murmel::bench::DictationBenchOptions options;
  options.model = MURMEL_HEAVY_STANDIN;
  int presses = 10'000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--rounds") {
      if (!parse_count(value, 1, options.rounds)) return usage();
    } else if (arg == "--warmups") {
      if (!parse_count(value, 0, options.warmups)) return usage();
    } else if (arg == "--presses") {
      if (!parse_count(value, 1, presses)) return usage();
    } else if (arg == "--model") {
      options.model = value;
    } else {
      return usage();
    }
  }
  murmel::log::set_level(spdlog::level::warn);
  if (int rc = murmel::bench::coordinator_latency(presses)) return rc;
  return murmel::bench::dictation_latency(options);
}
