// Proves the runtime path: ONNX Runtime loads, opens a session on the shipped
// Silero model and runs one frame through it.
#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// As the engine and voice-activity packages do: without it the runtime's
// telemetry thread outlives the environment and races this program's exit.
[[maybe_unused]] const bool g_ort_telemetry_off = ::setenv("ORT_DISABLE_TELEMETRY", "1", 1) == 0;

}  // namespace

TEST(OnnxRuntime, OpensASessionOnTheShippedVoiceModelAndRunsOneFrame) {
  Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "murmel-test");
  Ort::SessionOptions options;
  options.SetIntraOpNumThreads(1);
  Ort::Session session(env, MURMEL_VAD_MODEL, options);

  Ort::AllocatorWithDefaultOptions alloc;
  std::vector<std::string> inputs;
  for (size_t i = 0; i < session.GetInputCount(); ++i) inputs.push_back(session.GetInputNameAllocated(i, alloc).get());
  EXPECT_EQ(inputs, (std::vector<std::string>{"input", "sr", "h", "c"}));

  auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::vector<float> frame(512, 0.0f);
  std::array<int64_t, 2> frame_shape{1, 512};
  std::array<int64_t, 1> sr{16000};
  std::array<int64_t, 1> sr_shape{1};
  std::vector<float> h(2 * 64, 0.0f), c(2 * 64, 0.0f);
  std::array<int64_t, 3> state_shape{2, 1, 64};
  std::array<Ort::Value, 4> values{
      Ort::Value::CreateTensor<float>(mem, frame.data(), frame.size(), frame_shape.data(), frame_shape.size()),
      Ort::Value::CreateTensor<int64_t>(mem, sr.data(), sr.size(), sr_shape.data(), sr_shape.size()),
      Ort::Value::CreateTensor<float>(mem, h.data(), h.size(), state_shape.data(), state_shape.size()),
      Ort::Value::CreateTensor<float>(mem, c.data(), c.size(), state_shape.data(), state_shape.size())};
  const char* in_names[] = {"input", "sr", "h", "c"};
  const char* out_names[] = {"output", "hn", "cn"};
  auto out = session.Run(Ort::RunOptions{nullptr}, in_names, values.data(), 4, out_names, 3);
  ASSERT_EQ(out.size(), 3u);
  float p = out[0].GetTensorData<float>()[0];
  EXPECT_GE(p, 0.0f);
  EXPECT_LT(p, 0.5f) << "silence is not speech";
}
