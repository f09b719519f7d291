#pragma once
// Helpers over the generated stand-in model folders (see
// tests/fixtures/make_parakeet_standins.py for how a frame scripts decoding).
#include "engine/parakeet_engine.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sondrel::test {

inline constexpr std::size_t kFrameSamples = 128;  // one encoder frame per 128 samples
inline constexpr std::int32_t kBlank = 8192;

// The folder of one generated variant ("golden", "missing_state_input", ...).
std::filesystem::path standin(std::string_view variant);

// What the stand-in decoder is told by every frame of a waveform.
struct Script {
  std::vector<std::int32_t> tokens;     // in emission order
  std::vector<std::int32_t> emitted_by;  // per frame: tokens due by the end of that frame
  float duration_score = 0.0f;           // the 5 duration scores (a token scores 10)
  std::int32_t tie = -1;                 // an id scoring as high as the chosen one
  std::int32_t nan = -1;                 // an id whose score is NaN
};

// emitted_by.size() frames of 128 samples each.
std::vector<float> waveform(const Script& script);

// The id of a token text (with spaces, as ParakeetEngine::tokens() holds them).
std::int32_t id_of(const ParakeetEngine& engine, std::string_view text);

// A folder removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

  // A copy of a stand-in folder inside this one.
  std::filesystem::path copy_of(std::string_view variant) const;

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace sondrel::test
