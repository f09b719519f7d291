#pragma once
// How the model catalogue's records are described and written on the wire.
#include "commands/wire_traits.h"
#include "models/model_info.h"

namespace murmel::commands {

template <>
struct NamedWire<models::EngineType> {
  static constexpr std::string_view kName = "EngineType";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(models::EngineType v);
};

template <>
struct NamedWire<models::ModelInfo> {
  static constexpr std::string_view kName = "ModelInfo";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const models::ModelInfo& v);
};

}  // namespace murmel::commands
