/*
 * Helpers for the updater tests: base64 through libsodium's original alphabet with padding,
 * whole-file binary reads and writes, and SigningKey, which runs the minisign command to make a
 * key pair in a directory and sign data. The constructor writes key.pub and key.sec, and both
 * public_key and sign read those files. sign writes the data to a new numbered file, signs it,
 * reads the .minisig file back, removes both files and returns base64 of the signature. A failed
 * launch or a nonzero exit throws with the command's output.
 */
#include "signing_key.h"

#include <sodium.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/run_command.h"

namespace murmel::updater_testing {

namespace fs = std::filesystem;

std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_encoded_len counts the NUL that sodium_bin2base64 writes, so one character is
  // dropped.
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string from_base64(const std::string& text) {
  // Decoded bytes never outnumber the input characters, so text.size() is enough room; length
  // receives the real count.
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  // No ignore set is given, so any character outside the alphabet or bad padding makes the call
  // fail, and the function throws.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("bad base64");
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content) {
  // Creates the parent folders so callers can name a file in a folder that does not exist yet.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

void run(const std::vector<std::string>& argv) {
  auto ran = test_support::run_command(argv);
  if (!ran || ran->exit_code != 0)
    throw std::runtime_error("minisign failed: " + (ran ? ran->output : ran.error()));
}

}  // namespace

SigningKey::SigningKey(fs::path dir) : dir_(std::move(dir)) {
  fs::create_directories(dir_);
  // -W makes a key without a password and -f overwrites existing key files in dir_.
  run({"minisign", "-G", "-W", "-f", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
}

std::string SigningKey::public_key() const { return to_base64(read_file(dir_ / "key.pub")); }

std::string SigningKey::sign(const std::string& data, bool legacy) const {
  // The atomic counter is shared by all instances and threads, so every call signs a file with a
  // distinct name.
  static std::atomic<int> counter{0};
  const fs::path file = dir_ / ("package-" + std::to_string(counter++) + ".tar.gz");
  write_file(file, data);
  std::vector<std::string> argv{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                "-t", "murmel update package"};
  // -l goes right after "-S", giving a legacy signature.
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  run(argv);
  std::string signature = read_file(file.string() + ".minisig");
  fs::remove(file);
  fs::remove(file.string() + ".minisig");
  // Returns base64 of the whole .minisig file text, not of the raw signature bytes.
  return to_base64(signature);
}

}  // namespace murmel::updater_testing
