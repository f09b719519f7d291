// The engine's sessions share the process environment's global thread pools,
// and still open and run when another package created the environment first
// without them; once the engine is gone, nothing of ONNX Runtime keeps
// running. Each case runs in a child process: the environment is one per
// process.
#include "engine/decoder_joint.h"
#include "engine/ort_environment.h"
#include "engine/parakeet_engine.h"
#include "engine/session.h"

#include "standin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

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

std::size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Runs the engine with its cache folders in a folder of its own, then exits 0
// when, the engine gone, no thread is left beyond those before it and
// nothing was stored there.
[[noreturn]] void run_engine_and_look_behind() {
  const test::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  const std::size_t before = thread_count();
  {
    auto engine = ParakeetEngine::load(test::standin("golden"));
    if (!engine) std::exit(2);
    test::Script script;
    script.emitted_by = {0, 0, 0, 0};
    if (!engine->transcribe(test::waveform(script))) std::exit(3);
    if (thread_count() <= before) std::exit(4);  // the global pools run meanwhile
  }
  const bool threads_left = thread_count() != before;
  const bool stored = !std::filesystem::is_empty(home.path());
  std::filesystem::remove_all(home.path());  // std::exit skips the destructor
  std::exit(threads_left ? 1 : stored ? 5 : 0);
}

// A thread of ONNX Runtime that outlives the engine still runs while the
// program's exit handlers free what it reads.
TEST_F(OrtEnvironmentTest, NothingOfTheRuntimeRunsOrIsStoredOnceTheEngineIsGone) {
  EXPECT_EXIT(run_engine_and_look_behind(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sondrel
