#pragma once
// A minisign key pair made for this run with Debian's minisign (no key is
// kept anywhere), and the signatures an update server would publish.
#include <filesystem>
#include <string>

namespace murmel::updater_testing {

std::string to_base64(const std::string& bytes);
std::string from_base64(const std::string& text);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

class SigningKey {
 public:
  // Makes the pair in `dir` (created).
  explicit SigningKey(std::filesystem::path dir);

  // The public key as the updater takes it: base64 of the key file.
  std::string public_key() const;
  // The signature file of `data`, base64-encoded as the manifest carries it;
  // `legacy` signs the whole file ("Ed") instead of its hash.
  std::string sign(const std::string& data, bool legacy = false) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace murmel::updater_testing
