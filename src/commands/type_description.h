#pragma once
// Descriptions of the types that travel between the pages and the native
// side: primitives, nullable, list, tuple and references to the named
// records and enumerations kept in a TypeRegistry.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace murmel::commands {

struct TypeDescription {
  enum class Kind { Primitive, Nullable, List, Map, Tuple, Reference };
  Kind kind = Kind::Tuple;  // the empty tuple: nothing
  std::string name;         // primitive: "string", "bool", "f32", "f64", "u64", "usize", "i64"; reference: the type's name
  std::vector<TypeDescription> items;

  static TypeDescription primitive(std::string name) { return {Kind::Primitive, std::move(name), {}}; }
  static TypeDescription nullable(TypeDescription inner) { return {Kind::Nullable, {}, {std::move(inner)}}; }
  static TypeDescription list(TypeDescription inner) { return {Kind::List, {}, {std::move(inner)}}; }
  static TypeDescription map(TypeDescription key, TypeDescription value) {
    return {Kind::Map, {}, {std::move(key), std::move(value)}};
  }
  static TypeDescription nothing() { return {Kind::Tuple, {}, {}}; }
  static TypeDescription reference(std::string name) { return {Kind::Reference, std::move(name), {}}; }

  bool operator==(const TypeDescription&) const = default;
};

struct FieldDescription {
  std::string name;
  TypeDescription type;
  bool optional = false;  // may be missing from an incoming value (its reader supplies a default)
  std::string documentation;
};

struct NamedTypeDescription {
  enum class Kind { Record, Enumeration };
  std::string name;
  std::string location;  // the source file that declares it
  std::uint64_t identity_hash = 0;  // from the location: two declarations never share one
  std::string documentation;
  Kind kind = Kind::Record;
  std::vector<FieldDescription> fields;  // records, in declared order
  std::vector<std::string> variants;     // enumerations: the stored texts, in declared order
};

// Named types by name; each is described once however often it is referred to.
class TypeRegistry {
 public:
  bool contains(const std::string& name) const { return types_.contains(name); }
  // Keeps the first description of a name; sets the identity from the location.
  void add(NamedTypeDescription type);
  // In name order.
  std::vector<const NamedTypeDescription*> types() const;
  std::size_t size() const { return types_.size(); }

 private:
  std::map<std::string, NamedTypeDescription> types_;
};

// The JSON schema form of a type: {"type": "string"}, {"$ref": "#/$defs/Name"}, ...
nlohmann::ordered_json type_schema(const TypeDescription& type);
nlohmann::ordered_json named_type_schema(const NamedTypeDescription& type);

}  // namespace murmel::commands
