// Session options from the accelerator, provider fallback, model-file
// resolution and the error texts of the package.
#include "engine/engine_error.h"
#include "engine/model_files.h"
#include "engine/ort_accelerator.h"
#include "engine/session.h"

#include "standin.h"
#include "util/log.h"

#include <gtest/gtest.h>

namespace sondrel {
namespace {

using Provider = ExecutionProvider;

// Only DirectMl changes the plan: it runs sequentially, turns the memory pattern off and lists
// DirectMl before the CPU. Cuda and Rocm get the CPU plan plus one warning.
TEST(SessionPlan, FollowsTheAccelerator) {
  struct Case {
    OrtAccelerator accelerator;
    const char* text;
    ExecutionMode mode;
    bool memory_pattern;
    std::vector<Provider> providers;
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {
      {OrtAccelerator::Auto, "auto", ORT_PARALLEL, true, {Provider::Cpu}, nullptr},
      {OrtAccelerator::Cpu, "cpu", ORT_PARALLEL, true, {Provider::Cpu}, nullptr},
      {OrtAccelerator::Cuda, "cuda", ORT_PARALLEL, true, {Provider::Cpu},
       "CUDA acceleration is not available in this build, using the CPU instead"},
      {OrtAccelerator::DirectMl, "directml", ORT_SEQUENTIAL, false, {Provider::DirectMl, Provider::Cpu}, nullptr},
      {OrtAccelerator::Rocm, "rocm", ORT_PARALLEL, true, {Provider::Cpu},
       "ROCm acceleration is not available in this build, using the CPU instead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_string(c.accelerator), c.text);
    // A new Capture per case means each case sees only the records of its own plan_session call.
    murmel::log::Capture logs;
    auto plan = plan_session(c.accelerator);
    EXPECT_EQ(plan.optimization_level, ORT_ENABLE_ALL);
    EXPECT_EQ(plan.execution_mode, c.mode);
    EXPECT_EQ(plan.memory_pattern, c.memory_pattern);
    EXPECT_EQ(plan.providers, c.providers);
    const auto records = logs.records();
    if (c.warning) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].level, spdlog::level::warn);
      EXPECT_EQ(records[0].target, "sondrel::onnx::session");
      EXPECT_EQ(records[0].message, c.warning);
    } else {
      EXPECT_TRUE(records.empty());
    }
  }
}

// This passes only if no earlier test left another value, which is why each test that sets the
// accelerator restores Auto afterwards.
TEST(OrtAcceleratorValue, StartsAtAutoAndKeepsWhatIsSet) {
  EXPECT_EQ(ort_accelerator(), OrtAccelerator::Auto);
  set_ort_accelerator(OrtAccelerator::DirectMl);
  EXPECT_EQ(ort_accelerator(), OrtAccelerator::DirectMl);
  set_ort_accelerator(OrtAccelerator::Auto);
}

// The plan still follows DirectMl, sequential with no memory pattern, even though only the CPU
// provider registers.
TEST(CreateSession, DirectMlThatCannotRegisterFallsBackToTheCpu) {
  Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "sondrel-test");
  auto session =
      create_session(env, test::standin("golden") / "decoder_joint-model.int8.onnx", OrtAccelerator::DirectMl);
  ASSERT_TRUE(session.ok()) << session.error().to_string();
  EXPECT_EQ(session->plan().execution_mode, ORT_SEQUENTIAL);
  EXPECT_FALSE(session->plan().memory_pattern);
  // This ONNX Runtime build has no DirectML: only the CPU registered.
  EXPECT_EQ(session->registered_providers(), std::vector<Provider>{Provider::Cpu});

  // input() returns null for an unknown name; this ASSERT guards the dereferences that follow.
  ASSERT_NE(session->input("input_states_1"), nullptr);
  EXPECT_EQ(session->input("input_states_1")->shape, (std::vector<std::int64_t>{2, -1, 8}));
  EXPECT_EQ(session->input("targets")->element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32);
  EXPECT_EQ(session->input("no_such_input"), nullptr);
  EXPECT_NE(session->output("output_states_2"), nullptr);
}

// FATAL logging keeps the runtime quiet about the broken file. Both the absent file and the
// non-model file must give an Inference error whose message contains the file name.
TEST(CreateSession, AMissingOrBrokenFileIsAnInferenceErrorWithTheRuntimeMessage) {
  test::TempDir temp;
  test::write_file(temp.path() / "broken.onnx", "not a model");
  Ort::Env env(ORT_LOGGING_LEVEL_FATAL, "sondrel-test");
  for (const char* name : {"absent.onnx", "broken.onnx"}) {
    SCOPED_TRACE(name);
    auto session = create_session(env, temp.path() / name, OrtAccelerator::Cpu);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().kind(), EngineError::Kind::Inference);
    // rfind at position 0 tests for the prefix.
    EXPECT_EQ(session.error().to_string().rfind("inference error: ", 0), 0u);
    EXPECT_NE(session.error().message().find(name), std::string::npos) << session.error().message();
  }
}

// Every file is written empty, so only whether a file exists matters. When no int8 file exists,
// the plain path is returned even if, as for absent-model, that file does not exist either.
TEST(ResolveModelFile, PrefersInt8AndNeverChecksThePlainFile) {
  test::TempDir temp;
  test::write_file(temp.path() / "encoder-model.int8.onnx", "");
  test::write_file(temp.path() / "encoder-model.onnx", "");
  test::write_file(temp.path() / "decoder_joint-model.onnx", "");
  struct Case {
    const char* base;
    const char* file;
    bool fallback;
  };
  const Case cases[] = {{"encoder-model", "encoder-model.int8.onnx", false},
                        {"decoder_joint-model", "decoder_joint-model.onnx", true},
                        {"absent-model", "absent-model.onnx", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    murmel::log::Capture logs;
    EXPECT_EQ(resolve_model_file(temp.path(), c.base), temp.path() / c.file);
    const auto quantised = quoted(temp.path() / (std::string(c.base) + ".int8.onnx"));
    if (c.fallback)
      EXPECT_TRUE(logs.contains(spdlog::level::warn, "int8 model not found at " + quantised + ", falling back to " +
                                                         c.base + ".onnx"));
    else
      EXPECT_TRUE(logs.contains(spdlog::level::info, "Loading int8 model: " + quantised));
  }
}

// model_not_found quotes the path and puts a backslash before each quote and backslash inside it.
// Io and Other show their message bare, with no prefix.
TEST(EngineErrorText, EachKindShowsItsText) {
  struct Case {
    EngineError error;
    EngineError::Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {EngineError::model_not_found("/m/a\"b\\c"), EngineError::Kind::ModelNotFound,
       "model not found: \"/m/a\\\"b\\\\c\""},
      {EngineError::inference("Logits not contiguous"), EngineError::Kind::Inference,
       "inference error: Logits not contiguous"},
      {EngineError::audio("bad rate"), EngineError::Kind::Audio, "audio error: bad rate"},
      {EngineError::config("bad value"), EngineError::Kind::Config, "config error: bad value"},
      {EngineError::io("Permission denied"), EngineError::Kind::Io, "Permission denied"},
      {EngineError::other("something else"), EngineError::Kind::Other, "something else"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.to_string(), c.text);
  }
}

}  // namespace
}  // namespace sondrel
