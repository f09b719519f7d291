// The choice of a token from the joint scores, and the decoder's initial
// state tensors.
#include "engine/greedy_decoder.h"
#include "engine/zero_tensor.h"

#include <gtest/gtest.h>

#include <limits>

namespace sondrel {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Traced from the table: empty gives -1, and ties go to the later index. A NaN is taken as the
// candidate and the next value then replaces it. For {9, NaN, 1, 2}, the NaN at 1 displaces the 9,
// then 1 takes index 2, and 2 beats it at index 3.
TEST(PickToken, ScansUpwardLaterWinsOnTiesAndNaNIsReplacedByTheNextValue) {
  struct Case {
    std::vector<float> scores;
    std::int64_t chosen;
  };
  const Case cases[] = {
      {{}, -1},
      {{1.0f}, 0},
      {{1.0f, 3.0f, 2.0f}, 1},
      {{5.0f, 5.0f}, 1},
      {{0.0f, 9.0f, 1.0f, 9.0f, 2.0f}, 3},
      {{kNaN, 1.0f}, 1},
      {{3.0f, kNaN}, 1},
      {{9.0f, kNaN, 1.0f, 2.0f}, 3},  // the NaN erases the 9
      {{9.0f, kNaN, 1.0f, 0.5f}, 2},
      {{kNaN, kNaN}, 1},
      {{-kInf, -kInf}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_token(c.scores), c.chosen) << ::testing::PrintToString(c.scores);
  }
}

// With 8198 zero scores and 4.0 at both 17 and 42, the later index wins.
TEST(PickToken, EqualHighestScoresAt17And42Choose42) {
  std::vector<float> scores(8198, 0.0f);
  scores[17] = scores[42] = 4.0f;
  EXPECT_EQ(pick_token(scores), 42);
}

// The encoded length may equal but not exceed the frame count; a negative length passes and
// produces no tokens.
TEST(EncodedLength, MayNotExceedTheFrames) {
  EXPECT_TRUE(check_encoded_length(3, 3).ok());
  EXPECT_TRUE(check_encoded_length(0, 0).ok());
  EXPECT_TRUE(check_encoded_length(-5, 0).ok());  // emits nothing
  auto too_long = check_encoded_length(4, 3);
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().to_string(), "inference error: Encoded length 4 exceeds the 3 frames of the encoder output");
}

TEST(ZeroTensor, IsZeroFilledRowMajorAndRefusesImpossibleShapes) {
  // A {2, 1, 640} shape yields 2 * 1 * 640 = 1280 zeros in row-major order.
  auto state = make_zero_tensor({2, 1, 640});
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state->data.size(), 1280u);
  EXPECT_EQ(state->data, std::vector<float>(1280, 0.0f));
  EXPECT_EQ(state->shape, (std::array<std::int64_t, 3>{2, 1, 640}));

  auto empty = make_zero_tensor({0, 1, 640});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->data.empty());

  // A negative dimension is refused, and so is 2^40 * 2^40 = 2^80 elements, which cannot fit a
  // 64-bit size; both are reported as inference errors.
  const std::int64_t big = std::int64_t{1} << 40;
  for (std::array<std::int64_t, 3> shape : {std::array<std::int64_t, 3>{-1, 1, 8},
                                            std::array<std::int64_t, 3>{big, 1, big}}) {
    auto refused = make_zero_tensor(shape);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), EngineError::Kind::Inference);
  }
}

}  // namespace
}  // namespace sondrel
