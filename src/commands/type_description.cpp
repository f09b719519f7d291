/*
 * Builds JSON-schema objects from type descriptions and keeps named types in a registry keyed by
 * name. add stamps each named type with a 64-bit hash of its location and name before storing it,
 * and ignores a later type of the same name. type_schema writes an anonymous description and
 * points at named types through $ref, while named_type_schema writes a whole record or enumeration
 * with its title, location and hash.
 */
#include "commands/type_description.h"

namespace murmel::commands {

namespace {
// FNV-1a over the bytes of text: each byte is XORed into the state, then the state is multiplied,
// with unsigned 64-bit wraparound.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace

void TypeRegistry::add(NamedTypeDescription type) {
  // The hash covers the location, then "::", then the name, so two records declared in one file
  // still differ by name.
  type.identity_hash = fnv1a(type.location + "::" + type.name);
  auto name = type.name;
  // try_emplace leaves an existing entry untouched, so the first description of a name wins.
  types_.try_emplace(std::move(name), std::move(type));
}

std::vector<const NamedTypeDescription*> TypeRegistry::types() const {
  std::vector<const NamedTypeDescription*> out;
  out.reserve(types_.size());
  for (const auto& [name, type] : types_) out.push_back(&type);
  return out;
}

nlohmann::ordered_json type_schema(const TypeDescription& type) {
  using Kind = TypeDescription::Kind;
  nlohmann::ordered_json out;
  switch (type.kind) {
    case Kind::Primitive:
      if (type.name == "string") {
        out["type"] = "string";
      } else if (type.name == "bool") {
        out["type"] = "boolean";
      } else if (type.name == "f32" || type.name == "f64") {
        out["type"] = "number";
        out["format"] = type.name == "f32" ? "float" : "double";
      } else {
        // Every other primitive name, such as u64, usize or i64, becomes an integer whose format
        // is that name; all but i64 also get minimum 0.
        out["type"] = "integer";
        out["format"] = type.name;
        if (type.name != "i64") out["minimum"] = 0;
      }
      break;
    case Kind::Nullable:
      out["anyOf"] = nlohmann::ordered_json::array({type_schema(type.items.at(0)), {{"type", "null"}}});
      break;
    case Kind::List:
      out["type"] = "array";
      out["items"] = type_schema(type.items.at(0));
      break;
    case Kind::Map:
      out["type"] = "object";
      // Only the value description, items[1], is used; the key description is dropped, since JSON
      // object keys are strings anyway.
      out["additionalProperties"] = type_schema(type.items.at(1));
      break;
    case Kind::Tuple:
      // The empty tuple stands for no value and is written as the null type.
      out["type"] = "null";
      break;
    case Kind::Reference:
      out["$ref"] = "#/$defs/" + type.name;
      break;
  }
  return out;
}

nlohmann::ordered_json named_type_schema(const NamedTypeDescription& type) {
  nlohmann::ordered_json out;
  out["title"] = type.name;
  if (!type.documentation.empty()) out["description"] = type.documentation;
  out["x-location"] = type.location;
  out["x-identity"] = type.identity_hash;
  if (type.kind == NamedTypeDescription::Kind::Enumeration) {
    out["type"] = "string";
    out["enum"] = type.variants;
    return out;
  }
  out["type"] = "object";
  nlohmann::ordered_json properties = nlohmann::ordered_json::object();
  nlohmann::ordered_json required = nlohmann::ordered_json::array();
  for (const auto& field : type.fields) {
    auto schema = type_schema(field.type);
    if (!field.documentation.empty()) schema["description"] = field.documentation;
    properties[field.name] = std::move(schema);
    // A field marked optional is left out of required, so an incoming value may omit it.
    if (!field.optional) required.push_back(field.name);
  }
  out["properties"] = std::move(properties);
  out["required"] = std::move(required);
  return out;
}

}  // namespace murmel::commands
