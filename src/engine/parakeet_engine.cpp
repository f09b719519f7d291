/*
 * Loads one model folder into three ONNX Runtime sessions and a token table, and turns batches of
 * waveforms into text with a time per token. load resolves the file names, creates the sessions on
 * the shared environment, reads the vocabulary and packs everything into Parts behind one pointer,
 * so the engine moves cheaply. transcribe_samples runs the preprocessor and then the encoder,
 * checks their declared outputs, element types and shape, and then greedy-decodes each batch item
 * through a DecoderJoint cached in Parts. ONNX Runtime, allocation and standard exceptions come
 * back as inference errors instead of escaping. Parts also holds the cached decoder and frame
 * buffer, which is why calls must not overlap.
 */
#include "engine/parakeet_engine.h"

#include "engine/decoder_joint.h"
#include "engine/greedy_decoder.h"
#include "engine/model_files.h"
#include "engine/ort_environment.h"
#include "engine/package_log.h"
#include "engine/session.h"
#include "engine/vocabulary.h"

#include <onnxruntime_cxx_api.h>

#include <array>
#include <new>
#include <optional>
#include <string>

namespace sondrel {

struct ParakeetEngine::Parts {
  // Declared first so that it is released after the sessions.
  std::shared_ptr<Ort::Env> env;
  Session encoder;
  Session decoder_joint;
  Session preprocessor;
  std::vector<std::string> tokens;
  std::size_t vocab_size;
  std::int32_t blank_id;
  // Built on the first transcription and kept for the next ones (its states
  // are reset per waveform); rebuilt only if the encoder's width changes.
  std::optional<DecoderJoint> decoder{};
  // The width the cached decoder was built for. 0 together with an empty decoder means none has
  // been built yet.
  std::size_t decoder_width = 0;
  // Resized to T * D on each call; the capacity stays, so later items of equal or smaller size do
  // not reallocate.
  std::vector<float> frames{};  // [T, D] rows of the current item, reused
};

namespace {

// {1, 1024, 250} becomes "[1, 1024, 250]", and an empty shape becomes "[]".
std::string engine_shape_text(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

// Checks before a run that the model declares the outputs the engine reads.
Result<void> require_outputs(const Session& session, std::initializer_list<const char*> names) {
  // Looks names up in the session's recorded metadata, so a model without one of them fails with a
  // named error before anything runs.
  for (const char* name : names)
    if (!session.output(name)) return EngineError::inference(std::string("Missing output: ") + name);
  return {};
}

Result<void> require_type(const Ort::Value& value, const char* name, ONNXTensorElementDataType expected) {
  // Tested first because the element type can only be read from a tensor.
  if (!value.IsTensor()) return EngineError::inference(std::string("Output ") + name + " is not a tensor");
  auto actual = value.GetTensorTypeAndShapeInfo().GetElementType();
  if (actual != expected)
    return EngineError::inference(std::string("Output ") + name + " has element type " +
                                  std::string(element_type_name(actual)) + ", expected " +
                                  std::string(element_type_name(expected)));
  return {};
}

}  // namespace

// Value (d, t) sits at d * T + t and moves to t * D + d. With width 2 and 3 frames, [a0 a1 a2 b0
// b1 b2] becomes [a0 b0 a1 b1 a2 b2]. rows must hold width * frame_count floats and must not
// overlap item.
void transpose_frames(const float* item, std::size_t width, std::size_t frame_count, float* rows) {
  for (std::size_t d = 0; d < width; ++d)
    for (std::size_t t = 0; t < frame_count; ++t) rows[t * width + d] = item[d * frame_count + t];
}

ParakeetEngine::ParakeetEngine(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here, where Parts is a complete type, because destroying or replacing a
// unique_ptr<Parts> needs its definition.
ParakeetEngine::ParakeetEngine(ParakeetEngine&&) noexcept = default;
ParakeetEngine& ParakeetEngine::operator=(ParakeetEngine&&) noexcept = default;
ParakeetEngine::~ParakeetEngine() = default;

const std::vector<std::string>& ParakeetEngine::tokens() const { return parts_->tokens; }
std::size_t ParakeetEngine::vocab_size() const { return parts_->vocab_size; }
std::int32_t ParakeetEngine::blank_id() const { return parts_->blank_id; }

Result<ParakeetEngine> ParakeetEngine::load(const std::filesystem::path& folder) {
  try {
    // Each base name resolves to its int8 file when present, else to the plain file. The
    // preprocessor name is used as is.
    auto encoder_path = resolve_model_file(folder, kEncoderBaseName);
    auto decoder_path = resolve_model_file(folder, kDecoderJointBaseName);
    auto preprocessor_path = folder / kPreprocessorFileName;

    // Taken before any session is created and stored first in Parts, so the environment outlives
    // all three sessions.
    auto env = shared_ort_environment();
    auto encoder = create_session(*env, encoder_path);
    // The first failure is returned as is, and sessions already created are released as the locals
    // go out of scope.
    if (!encoder) return std::move(encoder).error();
    auto decoder_joint = create_session(*env, decoder_path);
    if (!decoder_joint) return std::move(decoder_joint).error();
    auto preprocessor = create_session(*env, preprocessor_path);
    if (!preprocessor) return std::move(preprocessor).error();

    auto vocabulary = load_vocab(folder / kVocabularyFileName);
    if (!vocabulary) return std::move(vocabulary).error();

    // Read before the vocabulary is moved into Parts, because the order in which the constructor
    // arguments are evaluated is unspecified.
    const std::size_t vocab_size = vocabulary->tokens.size();
    const std::int32_t blank_id = vocabulary->blank_id;
    return ParakeetEngine(std::unique_ptr<Parts>(new Parts{std::move(env), std::move(encoder).value(),
                                                           std::move(decoder_joint).value(),
                                                           std::move(preprocessor).value(),
                                                           std::move(vocabulary).value().tokens, vocab_size, blank_id}));
  } catch (const Ort::Exception& e) {
    return EngineError::inference(e.what());
  } catch (const std::bad_alloc&) {
    // Listed before std::exception, which bad_alloc derives from; otherwise the folder-specific
    // message would never be used.
    return EngineError::inference("Out of memory while loading the model from " + quoted(folder));
  } catch (const std::exception& e) {
    return EngineError::inference(e.what());
  }
}

Result<TimedResult> ParakeetEngine::transcribe(std::span<const float> samples) {
  // The whole span counts as valid samples of a single row.
  const std::array<std::int64_t, 1> lengths{static_cast<std::int64_t>(samples.size())};
  auto results = transcribe_samples(samples, lengths);
  if (!results) return std::move(results).error();
  // A batch of one can still yield no result when the encoder reports zero items.
  if (results->empty()) return EngineError::inference("Encoder output outputs holds no batch item");
  return std::move(results->front());
}

Result<std::vector<TimedResult>> ParakeetEngine::transcribe_samples(std::span<const float> waveforms,
                                                                    std::span<const std::int64_t> lengths) {
  const std::size_t batch = lengths.size();
  // An empty batch returns no results without running any model.
  if (batch == 0) return std::vector<TimedResult>{};
  // Every row has waveforms.size() / batch samples. For example, 32000 samples with 2 lengths
  // gives rows of 16000, while 32001 samples is rejected.
  if (waveforms.size() % batch != 0)
    return EngineError::inference("Waveforms hold " + std::to_string(waveforms.size()) +
                                  " samples, not a whole number of rows for a batch of " + std::to_string(batch));
  try {
    Parts& p = *parts_;
    // The tensors below wrap the caller's buffers, which must stay valid until the preprocessor
    // run returns.
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeCPU);
    const std::array<std::int64_t, 2> wave_shape{static_cast<std::int64_t>(batch),
                                                 static_cast<std::int64_t>(waveforms.size() / batch)};
    const std::array<std::int64_t, 1> lens_shape{static_cast<std::int64_t>(batch)};
    // ONNX Runtime does not write to inputs; the casts only satisfy its signature.
    std::array<Ort::Value, 2> pre_inputs{
        Ort::Value::CreateTensor<float>(memory, const_cast<float*>(waveforms.data()), waveforms.size(),
                                        wave_shape.data(), wave_shape.size()),
        Ort::Value::CreateTensor<std::int64_t>(memory, const_cast<std::int64_t*>(lengths.data()), lengths.size(),
                                               lens_shape.data(), lens_shape.size())};

    // Waveforms to features.
    if (auto ok = require_outputs(p.preprocessor, {"features", "features_lens"}); !ok) return std::move(ok).error();
    const char* pre_in[] = {"waveforms", "waveforms_lens"};
    const char* pre_out[] = {"features", "features_lens"};
    // The two outputs, in the order of pre_out, become the encoder's inputs on the next run, so
    // pre_out and enc_in must stay paired: features to audio_signal, features_lens to length.
    auto features = p.preprocessor.ort().Run(Ort::RunOptions{nullptr}, pre_in, pre_inputs.data(), 2, pre_out, 2);
    if (auto ok = require_type(features[0], "features", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT); !ok)
      return std::move(ok).error();
    if (auto ok = require_type(features[1], "features_lens", ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64); !ok)
      return std::move(ok).error();

    // Features to encoder frames [B, D, T].
    if (auto ok = require_outputs(p.encoder, {"outputs", "encoded_lengths"}); !ok) return std::move(ok).error();
    const char* enc_in[] = {"audio_signal", "length"};
    const char* enc_out[] = {"outputs", "encoded_lengths"};
    auto encoded = p.encoder.ort().Run(Ort::RunOptions{nullptr}, enc_in, features.data(), 2, enc_out, 2);
    if (auto ok = require_type(encoded[0], "outputs", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT); !ok)
      return std::move(ok).error();
    if (auto ok = require_type(encoded[1], "encoded_lengths", ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64); !ok)
      return std::move(ok).error();

    const auto enc_shape = encoded[0].GetTensorTypeAndShapeInfo().GetShape();
    if (enc_shape.size() != 3)
      return EngineError::inference("Encoder output outputs has shape " + engine_shape_text(enc_shape) +
                                    ", expected [batch, width, frames]");
    // The item count is taken from the encoder's output rather than from batch, and
    // encoded_lengths must match it.
    const auto items = static_cast<std::size_t>(enc_shape[0]);
    const auto width = static_cast<std::size_t>(enc_shape[1]);
    const auto frame_count = static_cast<std::size_t>(enc_shape[2]);
    const std::size_t length_count = encoded[1].GetTensorTypeAndShapeInfo().GetElementCount();
    if (length_count != items)
      return EngineError::inference("Encoder output encoded_lengths holds " + std::to_string(length_count) +
                                    " values for a batch of " + std::to_string(items));
    // Both buffers belong to `encoded` and stay valid only while it lives, that is, until this
    // call returns.
    const float* encoder_data = encoded[0].GetTensorData<float>();
    const std::int64_t* encoded_lengths = encoded[1].GetTensorData<std::int64_t>();

    // Rebuilt on the first call or when the encoder's width differs. The reset comes first, so if
    // create fails the cache stays empty and the next call tries again.
    if (!p.decoder || p.decoder_width != width) {
      p.decoder.reset();
      auto decoder = DecoderJoint::create(p.decoder_joint, width);
      if (!decoder) return std::move(decoder).error();
      p.decoder.emplace(std::move(decoder).value());
      p.decoder_width = width;
    }
    DecoderJoint* decoder = &*p.decoder;

    std::vector<TimedResult> results;
    results.reserve(items);
    std::vector<float>& frames = p.frames;
    frames.resize(frame_count * width);
    // Declared once and handed to greedy_decode for every item of the batch.
    GreedyOutput decoded;
    for (std::size_t b = 0; b < items; ++b) {
      // Checked against frame_count before it bounds the decoding of this item.
      if (auto ok = check_encoded_length(encoded_lengths[b], frame_count); !ok) return std::move(ok).error();
      // [D, T] of item b to [T, D]: one contiguous row per frame.
      const float* item = encoder_data + b * width * frame_count;
      transpose_frames(item, width, frame_count, frames.data());

      // Clears the recurrent states, so one waveform's context does not carry into the next item.
      decoder->reset();
      auto status =
          greedy_decode(*decoder, frames, width, encoded_lengths[b], p.vocab_size, p.blank_id, decoded);
      if (!status) return std::move(status).error();

      auto text = decode_text(decoded.ids, p.tokens);
      TimedResult result;
      result.text = std::move(text.text);
      result.tokens = std::move(text.tokens);
      result.timestamps.reserve(decoded.frames.size());
      // A token emitted at frame 25 gets 25 * 0.08 = 2.0 seconds.
      for (auto frame : decoded.frames) result.timestamps.push_back(static_cast<float>(frame) * FRAME_SECONDS);
      results.push_back(std::move(result));
    }
    return results;
  } catch (const Ort::Exception& e) {
    return EngineError::inference(e.what());
  } catch (const std::bad_alloc&) {
    // Listed before std::exception so that allocation failures get their own message.
    return EngineError::inference("Out of memory during transcription");
  } catch (const std::exception& e) {
    return EngineError::inference(e.what());
  }
}

}  // namespace sondrel
