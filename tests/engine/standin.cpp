/*
 * Builds test inputs for the engine. It gives folder paths under the MURMEL_PARAKEET_STANDINS
 * root, scripted waveforms, token id lookups and temporary folders that remove themselves. A
 * waveform has 128 zero-filled samples per frame. The first five samples of each frame hold
 * emitted_by for that frame, the duration score, the tie id, the NaN id and the blank id, and the
 * token ids follow in order. Every frame repeats the whole token list, and only its emitted_by
 * value differs.
 */
#include "standin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace sondrel::test {

std::filesystem::path standin(std::string_view variant) {
  return std::filesystem::path(MURMEL_PARAKEET_STANDINS) / std::string(variant);
}

std::vector<float> waveform(const Script& script) {
  std::vector<float> samples(script.emitted_by.size() * kFrameSamples, 0.0f);
  // Token ids start at sample 5, so at most 123 fit in a frame; a longer script throws before any
  // sample is written.
  if (script.tokens.size() > kFrameSamples - 5) throw std::invalid_argument("script too long for one frame");
  for (std::size_t t = 0; t < script.emitted_by.size(); ++t) {
    float* frame = samples.data() + t * kFrameSamples;
    frame[0] = static_cast<float>(script.emitted_by[t]);
    frame[1] = script.duration_score;
    frame[2] = static_cast<float>(script.tie);
    frame[3] = static_cast<float>(script.nan);
    frame[4] = static_cast<float>(kBlank);
    for (std::size_t k = 0; k < script.tokens.size(); ++k) frame[5 + k] = static_cast<float>(script.tokens[k]);
  }
  return samples;
}

std::int32_t id_of(const ParakeetEngine& engine, std::string_view text) {
  const auto& tokens = engine.tokens();
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i] == text) return static_cast<std::int32_t>(i);
  // An unknown text records a non-fatal failure and returns id 0, so the calling test carries on.
  ADD_FAILURE() << "no token \"" << text << "\" in the stand-in vocabulary";
  return 0;
}

TempDir::TempDir() {
  // The process id plus a counter shared by the whole process gives each TempDir a distinct name.
  // Any leftover folder with that name is removed first.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("sondrel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::copy_of(std::string_view variant) const {
  auto target = path_ / std::string(variant);
  std::filesystem::copy(standin(variant), target, std::filesystem::copy_options::recursive);
  return target;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sondrel::test
