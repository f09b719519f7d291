/*
 * Picks the ONNX file to load for one model base name in a folder, preferring the int8 variant and
 * logging which file was chosen or that it fell back.
 */
#include "engine/model_files.h"

#include "engine/engine_error.h"
#include "engine/package_log.h"

#include <string>
#include <system_error>

namespace sondrel {

std::filesystem::path resolve_model_file(const std::filesystem::path& folder, std::string_view base_name) {
  constexpr std::string_view kQuantised = "int8";
  const std::string base(base_name);
  auto quantised = folder / (base + "." + std::string(kQuantised) + ".onnx");
  std::error_code ec;
  // The error_code overload makes an existence check that fails, for example on a permission
  // error, count as not found instead of throwing. So "encoder-model" yields
  // "encoder-model.int8.onnx" only when that file is seen, else "encoder-model.onnx".
  if (std::filesystem::exists(quantised, ec)) {
    detail::log(spdlog::level::info, detail::kSessionTarget, "Loading {} model: {}", kQuantised, quoted(quantised));
    return quantised;
  }
  detail::log(spdlog::level::warn, detail::kSessionTarget, "{} model not found at {}, falling back to {}.onnx",
              kQuantised, quoted(quantised), base);
  return folder / (base + ".onnx");
}

}  // namespace sondrel
