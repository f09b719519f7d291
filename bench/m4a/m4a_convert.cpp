// The M4A copy as a whole process: converts the WAV named on the command line
// to "<name>.m4a" beside it, as the history does after each dictation. The
// benchmark times this program against the ffmpeg command doing the same job,
// so both sides pay for exec and library loading.
#include <cstdio>

#include "history/m4a/m4a_converter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: m4a_convert <file.wav>\n");
    return 2;
  }
  auto converted = murmel::history::m4a::convert_wav_to_m4a(argv[1]);
  if (!converted) {
    std::fprintf(stderr, "%s\n", converted.error().c_str());
    return 1;
  }
  return 0;
}
