/*
 * Turns a raw stored consent value into allowed, denied or unknown: string-typed bytes are decoded
 * from UTF-16LE to UTF-8, trailing NULs trimmed, ASCII letters folded to lower case and the text
 * compared with the two answer words. read_microphone_consent only fetches the value through the
 * Consent source and decodes it.
 */
#include "platform/consent.h"

#include "util/utf8.h"

namespace murmel::platform {
namespace {

// UTF-16LE to UTF-8; an odd last byte is dropped, an unpaired surrogate
// becomes U+FFFD.
std::string utf16le_to_utf8(const std::vector<std::uint8_t>& data) {
  std::string out;
  const std::size_t units = data.size() / 2;
  auto unit = [&](std::size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    // A high surrogate followed by a low one forms one code point, for example 0xD83D then 0xDE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      out += util::encode_utf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += util::encode_utf8(0xFFFD);
    } else {
      out += util::encode_utf8(u);
    }
  }
  return out;
}

}  // namespace

PermissionAccess decode_consent(const std::optional<ConsentValue>& value) {
  if (!value || value->type == ConsentValue::Type::other) return PermissionAccess::unknown;
  std::string text = utf16le_to_utf8(value->data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Interior NULs separate a multi-string's entries, so a value with two entries keeps a newline
  // and can never match an answer.
  if (value->type == ConsentValue::Type::multi_string)
    for (auto& c : text)
      if (c == '\0') c = '\n';
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (text == "deny") return PermissionAccess::denied;
  if (text == "allow") return PermissionAccess::allowed;
  return PermissionAccess::unknown;
}

PermissionAccess read_microphone_consent(const Consent& source, ConsentHive hive, std::string_view key) {
  return decode_consent(source.read_value(hive, key, kConsentValueName));
}

}  // namespace murmel::platform
