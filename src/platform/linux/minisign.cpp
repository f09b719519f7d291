/*
 * Parses minisign public key and signature files given as base64 text, and checks a download
 * against the signature while it streams in. Both parsers decode the outer base64 into lines, then
 * decode single lines again into fixed-size fields. start rejects anything except the prehashed
 * Ed25519 form, a key id that differs from the key's, or a trusted comment that fails its global
 * signature. update feeds bytes into a BLAKE2b hash, and finish verifies the Ed25519 signature
 * over that digest.
 */
#include "platform/linux/minisign.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace murmel::platform::linux_impl {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// A failed sodium_init aborts the process rather than returning an error.
void sodium_ready() {
  // Safe to call from any thread, any number of times.
  if (sodium_init() < 0) std::abort();
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  // Decoded data is never longer than its text, so out is big enough, and it is then cut down to
  // the bytes written.
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  // Spaces, CR, LF and tabs inside the text are skipped; the ORIGINAL variant is the standard
  // padded alphabet.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n\t", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // CRLF and LF files give the same lines; a trailing newline adds no empty last line, but a
    // blank line in the middle stays.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The text of a base64-encoded minisign file, split into lines.
std::optional<std::vector<std::string>> decoded_lines(std::string_view encoded) {
  auto bytes = from_base64(encoded);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  std::vector<std::string> lines;
  for (auto line : lines_of(text)) lines.emplace_back(line);
  return lines;
}

}  // namespace

std::string key_id_text(const MinisignKeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Stored little-endian, printed as a number.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    // Each byte gives two digits, high nibble first, and the last byte comes first: bytes {0x01,
    // 0x02} print as 0201.
    out.push_back(kHex[*it >> 4]);
    out.push_back(kHex[*it & 0xf]);
  }
  return out;
}

util::Result<MinisignPublicKey> MinisignPublicKey::parse(std::string_view encoded) {
  sodium_ready();
  auto lines = decoded_lines(encoded);
  // The decoded file needs the untrusted comment line followed by the key line.
  if (!lines || lines->size() < 2 || !(*lines)[0].starts_with(kUntrustedPrefix))
    return util::fail("invalid public key: not a base64-encoded minisign public key file");
  auto raw = from_base64((*lines)[1]);
  MinisignPublicKey key;
  // The key line must decode to exactly the algorithm bytes, the key id and the key, and must
  // start with Ed.
  if (!raw || raw->size() != 2 + key.key_id.size() + key.key.size() || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return util::fail("invalid public key: not an Ed25519 minisign key");
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw->data() + 2 + key.key_id.size(), key.key.size());
  return key;
}

util::Result<MinisignSignature> MinisignSignature::parse(std::string_view encoded) {
  sodium_ready();
  auto lines = decoded_lines(encoded);
  if (!lines || lines->size() < 4 || !(*lines)[0].starts_with(kUntrustedPrefix) ||
      !(*lines)[2].starts_with(kTrustedPrefix))
    return util::fail("invalid signature: not a base64-encoded minisign signature file");
  MinisignSignature sig;
  auto raw = from_base64((*lines)[1]);
  // The signature line must be exactly the algorithm bytes, the key id and the signature, with no
  // extra bytes.
  if (!raw || raw->size() != sig.algorithm.size() + sig.key_id.size() + sig.signature.size())
    return util::fail("invalid signature: malformed signature line");
  std::memcpy(sig.algorithm.data(), raw->data(), sig.algorithm.size());
  // Offset 2 skips the algorithm bytes; the key id and then the signature follow.
  std::memcpy(sig.key_id.data(), raw->data() + 2, sig.key_id.size());
  std::memcpy(sig.signature.data(), raw->data() + 2 + sig.key_id.size(), sig.signature.size());
  // Every byte after the prefix is kept as it is, because the global signature covers exactly
  // these bytes.
  sig.trusted_comment = (*lines)[2].substr(kTrustedPrefix.size());
  auto global = from_base64((*lines)[3]);
  // The fourth line must decode to exactly one global signature.
  if (!global || global->size() != sig.global_signature.size())
    return util::fail("invalid signature: malformed global signature");
  std::memcpy(sig.global_signature.data(), global->data(), sig.global_signature.size());
  return sig;
}

StreamingSignatureCheck::StreamingSignatureCheck(const MinisignPublicKey& key, const MinisignSignature& signature)
    : key_(key), signature_(signature) {
  // An unkeyed hash with the largest output size gives the 64-byte digest that finish verifies.
  crypto_generichash_blake2b_init(&hash_, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

util::Result<StreamingSignatureCheck> StreamingSignatureCheck::start(const MinisignPublicKey& key,
                                                                     const MinisignSignature& signature) {
  sodium_ready();
  // Ed means the signature covers the raw file, which cannot be checked chunk by chunk; only ED,
  // over a digest, is accepted.
  if (signature.algorithm[0] == 'E' && signature.algorithm[1] == 'd')
    return util::fail(
        "legacy minisign signature (\"Ed\") signs the whole file and cannot be checked while the package "
        "downloads; sign it prehashed (\"ED\")");
  if (signature.algorithm[0] != 'E' || signature.algorithm[1] != 'D')
    return util::fail("unsupported signature algorithm");
  if (signature.key_id != key.key_id)
    return util::fail("signature made with key " + key_id_text(signature.key_id) + ", expected key " +
                      key_id_text(key.key_id));
  // The global signature covers the file's signature and the trusted comment.
  std::vector<unsigned char> covered(signature.signature.begin(), signature.signature.end());
  covered.insert(covered.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  // The global signature checks the trusted comment, so a matching key id alone is not enough to
  // return a check.
  if (crypto_sign_verify_detached(signature.global_signature.data(), covered.data(), covered.size(),
                                  key.key.data()) != 0)
    return util::fail("signature's trusted comment does not match its global signature");
  return StreamingSignatureCheck(key, signature);
}

void StreamingSignatureCheck::update(std::span<const char> bytes) {
  // Chunks may be any size; the digest depends only on the bytes in order.
  crypto_generichash_blake2b_update(&hash_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

util::Status StreamingSignatureCheck::finish() {
  std::array<unsigned char, crypto_generichash_blake2b_BYTES_MAX> digest{};
  // Finalising uses up the hash state, so finish is meant to be called once per check.
  crypto_generichash_blake2b_final(&hash_, digest.data(), digest.size());
  // The file's signature is checked against the digest, not the raw bytes, which matches the ED
  // form required by start.
  if (crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(), key_.key.data()) != 0)
    return util::fail("the package does not match its signature");
  return util::ok();
}

}  // namespace murmel::platform::linux_impl
