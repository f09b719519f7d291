// The engine's sessions share the process environment's global thread pools,
// and still open and run when another package created the environment first
// without them. Each case runs in a child process: the environment is one per
// process.
#include "engine/decoder_joint.h"
#include "engine/ort_environment.h"
#include "engine/session.h"

#include "standin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sondrel {
namespace {

// Opens the golden decoder-joint on `env` and runs one step; exits 0 when
// both work and the pools are as `expect_global` says.
[[noreturn]] void open_and_run(Ort::Env& env, bool expect_global) {
  auto session = create_session(env, test::standin("golden") / "decoder_joint-model.int8.onnx", OrtAccelerator::Cpu);
  if (!session) {
    std::fprintf(stderr, "%s\n", session.error().to_string().c_str());
    std::exit(1);
  }
  constexpr std::size_t kWidth = 1024;  // the stand-in encoder's frame width
  auto decoder = DecoderJoint::create(*session, kWidth);
  if (!decoder) std::exit(2);
  std::vector<float> frame(kWidth, 0.5f);
  if (!decoder->step(frame, 0)) std::exit(3);
  std::exit(has_global_thread_pools(env) == expect_global ? 0 : 4);
}

class OrtEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OrtEnvironmentTest, TheEngineEnvironmentHasGlobalPoolsThatItsSessionsUse) {
  EXPECT_EXIT(
      {
        auto env = shared_ort_environment();
        EXPECT_EQ(env.get(), shared_ort_environment().get()) << "one environment per process";
        open_and_run(*env, true);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OrtEnvironmentTest, AnEnvironmentMadeFirstWithoutPoolsStillOpensAndRunsSessions) {
  EXPECT_EXIT(
      {
        // What the voice-activity package does when it loads first.
        Ort::Env first(ORT_LOGGING_LEVEL_ERROR, "other-package");
        auto env = shared_ort_environment();
        open_and_run(*env, false);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sondrel
