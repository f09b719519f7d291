/*
 * Turns the update manifest's JSON text into an UpdateManifest, checking each member's type in
 * turn and failing on the first problem with a message that names it. The version must be a
 * non-empty string that SemanticVersion::parse accepts. Notes and pub_date may be absent or null.
 * Each entry of platforms must be an object with non-empty url and signature strings. package_for
 * then looks up one platform key in the parsed map.
 */
#include "platform/linux/update_manifest.h"

#include <nlohmann/json.hpp>

namespace murmel::platform::linux_impl {
namespace {

using Json = nlohmann::json;

// A text member, or empty when absent; a member of another type is an error.
util::Result<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  // A null member counts as absent, so "notes": null gives an empty string.
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return util::fail(std::string("\"") + key + "\" is not a string");
  return it->get<std::string>();
}

util::Result<std::string> required_text(const Json& object, const char* key) {
  auto it = object.find(key);
  // Absent, non-string and empty all fail the same way; e.g. "version": "" becomes "the update
  // manifest has no "version"" once the caller adds its prefix.
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return util::fail(std::string("no \"") + key + "\"");
  return it->get<std::string>();
}

}  // namespace

util::Result<UpdateManifest> UpdateManifest::parse(std::string_view json) {
  // Parses without exceptions; invalid text comes back as a discarded value.
  const Json root = Json::parse(json, nullptr, false);
  if (root.is_discarded()) return util::fail("the update manifest is not valid JSON");
  if (!root.is_object()) return util::fail("the update manifest is not a JSON object");
  UpdateManifest manifest;
  auto version = required_text(root, "version");
  if (!version) return util::fail("the update manifest has " + version.error());
  auto parsed = SemanticVersion::parse(*version);
  if (!parsed) return util::fail("the update manifest has an " + parsed.error());
  manifest.version_text = *version;
  manifest.version = *parsed;
  auto notes = optional_text(root, "notes");
  auto pub_date = optional_text(root, "pub_date");
  // Both members are read first; when both fail, the message reports notes.
  if (!notes || !pub_date) return util::fail("the update manifest's " + (!notes ? notes : pub_date).error());
  manifest.notes = *notes;
  manifest.pub_date = *pub_date;

  auto platforms = root.find("platforms");
  if (platforms == root.end() || !platforms->is_object())
    return util::fail("the update manifest has no \"platforms\" object");
  // Keys are taken as they stand; an empty platforms object still parses, and package_for then
  // fails for every platform.
  for (const auto& [name, entry] : platforms->items()) {
    if (!entry.is_object()) return util::fail("the update manifest's platform \"" + name + "\" is not an object");
    auto url = required_text(entry, "url");
    auto signature = required_text(entry, "signature");
    if (!url || !signature)
      return util::fail("the update manifest's platform \"" + name + "\" has " + (!url ? url : signature).error());
    manifest.platforms[name] = UpdatePackage{*url, *signature};
  }
  return manifest;
}

util::Result<UpdatePackage> UpdateManifest::package_for(std::string_view platform) const {
  // An exact, case-sensitive match on the key, such as "linux-x86_64".
  if (auto it = platforms.find(std::string(platform)); it != platforms.end()) return it->second;
  return util::fail("the update manifest has no package for this system: none of the fallback platforms [" +
                    std::string(platform) + "] is among its platforms");
}

}  // namespace murmel::platform::linux_impl
