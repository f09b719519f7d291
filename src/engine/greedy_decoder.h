#pragma once
// Greedy transducer search over the frames of one batch item.
#include "engine/parakeet_engine.h"
#include "engine/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sondrel {

struct GreedyOutput {
  std::vector<std::int32_t> ids;     // emitted token ids, in order
  std::vector<std::int64_t> frames;  // encoder frame of each id
};

// The index chosen from `scores`, scanning upward: a value replaces the
// choice unless the choice is strictly greater, so on equal scores the later
// index wins, and a NaN is taken when reached and replaced by the next value.
// Empty scores give -1.
std::int64_t pick_token(std::span<const float> scores);

// A precise error when `limit` (the encoded length) exceeds the frames given.
Result<void> check_encoded_length(std::int64_t limit, std::size_t frame_count);

// Steps `decoder` over `frames` ([T, D] row-major, D = `width`) up to
// `limit` frames. Only the first `vocab_size` scores of each step are read.
// A blank advances one frame and keeps the states; any other token is emitted,
// its states replace the old ones, and the search stays on the frame for at
// most MAX_SYMBOLS_PER_FRAME tokens. `Decoder` offers step(frame, previous
// token) -> Result<span<const float>> and accept(), like DecoderJoint.
template <class Decoder>
Result<void> greedy_decode(Decoder& decoder, std::span<const float> frames, std::size_t width, std::int64_t limit,
                           std::size_t vocab_size, std::int32_t blank_id, GreedyOutput& out) {
  out.ids.clear();
  out.frames.clear();
  const std::size_t frame_count = width == 0 ? 0 : frames.size() / width;
  if (auto checked = check_encoded_length(limit, frame_count); !checked) return checked;
  if (limit > 0) {
    out.ids.reserve(static_cast<std::size_t>(limit));
    out.frames.reserve(static_cast<std::size_t>(limit));
  }

  std::int64_t t = 0;
  int symbols_on_frame = 0;
  while (t < limit) {
    const std::int32_t previous = out.ids.empty() ? blank_id : out.ids.back();
    auto scores = decoder.step(frames.subspan(static_cast<std::size_t>(t) * width, width), previous);
    if (!scores) return std::move(scores).error();
    std::span<const float> logits = *scores;
    if (logits.size() > vocab_size) logits = logits.first(vocab_size);
    const std::int64_t chosen = pick_token(logits);

    if (chosen < 0 || chosen == blank_id) {
      symbols_on_frame = 0;
      ++t;
      continue;
    }
    decoder.accept();
    out.ids.push_back(static_cast<std::int32_t>(chosen));
    out.frames.push_back(t);
    if (++symbols_on_frame == MAX_SYMBOLS_PER_FRAME) {
      symbols_on_frame = 0;
      ++t;
    }
  }
  return {};
}

}  // namespace sondrel
