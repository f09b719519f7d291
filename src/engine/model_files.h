#pragma once
// Which files of a model folder the engine opens.
#include <filesystem>
#include <string_view>

namespace sondrel {

inline constexpr std::string_view kEncoderBaseName = "encoder-model";
inline constexpr std::string_view kDecoderJointBaseName = "decoder_joint-model";
inline constexpr std::string_view kPreprocessorFileName = "nemo128.onnx";
inline constexpr std::string_view kVocabularyFileName = "vocab.txt";

// "<base>.int8.onnx" when that file exists, else "<base>.onnx" (whose
// existence is left to the session to find out). Never fails.
std::filesystem::path resolve_model_file(const std::filesystem::path& folder, std::string_view base_name);

}  // namespace sondrel
