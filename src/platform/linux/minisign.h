#pragma once
// Minisign keys and signatures, checked with libsodium. Only the prehashed
// form ("ED": Ed25519 over the BLAKE2b-512 of the file) is accepted, so a
// package is checked piece by piece while it downloads; the legacy form
// ("Ed") signs the whole file and is refused.
#include <sodium.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace murmel::platform::linux_impl {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};

  // `encoded`: the base64 text of a minisign public-key file (its comment
  // line and its key line).
  static util::Result<MinisignPublicKey> parse(std::string_view encoded);
};

struct MinisignSignature {
  std::array<unsigned char, 2> algorithm{};  // "ED" or "Ed"
  MinisignKeyId key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};

  // `encoded`: the base64 text of a minisign signature file.
  static util::Result<MinisignSignature> parse(std::string_view encoded);
};

// The key id as minisign prints it (16 hex digits, most significant first).
std::string key_id_text(const MinisignKeyId& id);

// Checks one file against a signature as its bytes go by.
class StreamingSignatureCheck {
 public:
  // Refuses, before any byte, a legacy signature, a signature by another key
  // and a trusted comment the global signature does not cover.
  static util::Result<StreamingSignatureCheck> start(const MinisignPublicKey& key, const MinisignSignature& signature);

  void update(std::span<const char> bytes);
  // After the last byte: whether the file is the one that was signed.
  util::Status finish();

 private:
  StreamingSignatureCheck(const MinisignPublicKey& key, const MinisignSignature& signature);

  MinisignPublicKey key_;
  MinisignSignature signature_;
  crypto_generichash_blake2b_state hash_{};
};

}  // namespace murmel::platform::linux_impl
