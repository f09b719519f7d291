// Checking a 200 MB update package while it streams: the BLAKE2b-512 hash
// and the Ed25519 check alone, and the whole download from a local HTTPS
// server (in a child process, so its copy of the body is not counted) into
// a file with the check on the way. Figures: throughput, and the memory the
// checking side grew by.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/linux/bounded_https_get.h"
#include "platform/linux/minisign.h"
#include "support/https_test_server.h"

namespace {

using namespace murmel;
using platform::linux_impl::MinisignPublicKey;
using platform::linux_impl::MinisignSignature;
using platform::linux_impl::StreamingSignatureCheck;

// Package size in decimal, 200,000,000 bytes. Divided into 65,536-byte pieces, that makes 3,052
// pieces, and the last one holds 200,000,000 − 3,051 × 65,536 = 49,664 bytes.
constexpr std::size_t kPackageSize = 200u * 1000 * 1000;
constexpr std::size_t kPiece = 64 * 1024;

// The same pseudo-random bytes on every pass, made piece by piece.
class PackageBytes {
 public:
  // The bytes come from the generator's running state, not from the offset, so calls must start at
  // 0 and step by kPiece in order. The offset only decides how short the last piece is. The
  // returned view points into piece_ and stays valid until the next call.
  std::string_view next(std::size_t offset) {
    piece_.resize(std::min(kPiece, kPackageSize - offset));
    for (std::size_t i = 0; i < piece_.size(); i += 8) {
      const std::uint64_t v = random_();
      // Each 64-bit draw fills eight bytes. The min cuts the final draw short when fewer than
      // eight bytes remain, though every piece size here is a multiple of eight.
      std::memcpy(piece_.data() + i, &v, std::min<std::size_t>(8, piece_.size() - i));
    }
    return piece_;
  }

 private:
  // The seed is fixed, so every PackageBytes gives the same sequence. That is what lets the signed
  // digest, the hashing benchmark and the server's body describe identical bytes.
  std::mt19937_64 random_{2026};
  std::string piece_;
};

std::string base64(const unsigned char* bytes, std::size_t size) {
  // sodium_base64_encoded_len counts a terminating NUL, which the resize below removes.
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A key pair and the minisign signature of the package, made here.
struct Signed {
  MinisignPublicKey key;
  MinisignSignature signature;
};

Signed sign_package() {
  if (sodium_init() < 0) std::abort();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  unsigned char key_id[8];
  randombytes_buf(key_id, sizeof key_id);

  crypto_generichash_blake2b_state state;
  // BLAKE2b with no key and a 64-byte digest. This digest, not the package itself, is what the
  // Ed25519 key signs.
  crypto_generichash_blake2b_init(&state, nullptr, 0, 64);
  PackageBytes bytes;
  for (std::size_t offset = 0; offset < kPackageSize; offset += kPiece) {
    auto piece = bytes.next(offset);
    crypto_generichash_blake2b_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  }
  unsigned char digest[64];
  crypto_generichash_blake2b_final(&state, digest, sizeof digest);

  // 74 bytes: the two algorithm bytes, the 8-byte key id and the 64-byte detached signature of the
  // digest.
  unsigned char line[74] = {'E', 'D'};
  std::memcpy(line + 2, key_id, 8);
  crypto_sign_detached(line + 10, nullptr, digest, sizeof digest, sk);
  const std::string trusted = "benchmark package";
  // The global signature covers the first signature's 64 bytes followed by the trusted comment
  // text.
  std::string covered(reinterpret_cast<char*>(line + 10), 64);
  covered += trusted;
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(covered.data()), covered.size(), sk);
  const std::string sig_file = "untrusted comment: bench\n" + base64(line, sizeof line) + "\ntrusted comment: " +
                               trusted + "\n" + base64(global, sizeof global) + "\n";

  // 42 bytes: two algorithm bytes, the same 8-byte key id, then the 32-byte public key.
  unsigned char key_line[42] = {'E', 'd'};
  std::memcpy(key_line + 2, key_id, 8);
  std::memcpy(key_line + 10, pk, 32);
  const std::string key_file = "untrusted comment: bench key\n" + base64(key_line, sizeof key_line) + "\n";

  // Both parsers take the whole file text base64-encoded once more, so each text is encoded as a
  // unit here.
  auto key = MinisignPublicKey::parse(base64(reinterpret_cast<const unsigned char*>(key_file.data()), key_file.size()));
  auto sig = MinisignSignature::parse(base64(reinterpret_cast<const unsigned char*>(sig_file.data()), sig_file.size()));
  if (!key || !sig) std::abort();
  return {*key, *sig};
}

const Signed& package_signature() {
  // Signing hashes all 200 MB, so it runs once, on the first call, and both benchmarks reuse the
  // result.
  static const Signed s = sign_package();
  return s;
}

// Resident memory in KiB: "VmRSS" now, "VmHWM" the peak since the last reset.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}
void reset_peak() {
  // Writing 5 to clear_refs resets the process's peak resident size (VmHWM) to its current size.
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_HashAndCheck(benchmark::State& state) {
  const auto& s = package_signature();
  for (auto _ : state) {
    auto check = StreamingSignatureCheck::start(s.key, s.signature);
    if (!check) state.SkipWithError(check.error().c_str());
    PackageBytes bytes;
    // The bytes themselves are made outside the figure.
    for (std::size_t offset = 0; offset < kPackageSize; offset += kPiece) {
      // Only check->update is timed; producing each piece is paused out of the figure.
      state.PauseTiming();
      auto piece = bytes.next(offset);
      state.ResumeTiming();
      check->update(piece);
    }
    if (auto verified = check->finish(); !verified) state.SkipWithError(verified.error().c_str());
  }
  // Each pass counts as the full package, which gives the throughput figure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
}

void BM_DownloadWhileChecking(benchmark::State& state) {
  const auto& s = package_signature();
  const auto dir = std::filesystem::temp_directory_path() / ("murmel-updater-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // ready carries the port from the child to the parent. The child's read on stop returns
  // end-of-file once the parent closes its write end.
  int ready[2], stop[2];
  if (::pipe(ready) != 0 || ::pipe(stop) != 0) std::abort();
  const pid_t server_pid = ::fork();
  if (server_pid == 0) {
    ::close(ready[0]);
    ::close(stop[1]);
    std::string body;
    // The whole 200 MB body is built in the child's memory, so it never shows in the parent's
    // resident size.
    body.reserve(kPackageSize);
    PackageBytes bytes;
    for (std::size_t offset = 0; offset < kPackageSize; offset += kPiece) body += bytes.next(offset);
    test_support::HttpsTestServer server(dir);
    server.route("/package.tar.gz", test_support::Route{.body = std::move(body), .piece = 256 * 1024});
    int port = server.port();
    if (::write(ready[1], &port, sizeof port) != sizeof port) std::_Exit(1);
    char c;
    // read returns 0 on end-of-file and leaves the loop. Only a failing read (negative) repeats
    // it.
    while (::read(stop[0], &c, 1) < 0) {
    }
    // _Exit ends the child without running destructors or exit handlers inherited from the parent.
    std::_Exit(0);  // the parent closed its end: done
  }
  ::close(ready[1]);
  ::close(stop[0]);
  int port = 0;
  // Blocks until the child has its server listening and has written the port.
  if (::read(ready[0], &port, sizeof port) != sizeof port) std::abort();
  ::close(ready[0]);

  const auto file = dir / "package.download";
  long extra_kib = 0;
  for (auto _ : state) {
    // The peak is reset before the baseline is read, so VmHWM afterwards measures only this pass's
    // growth.
    reset_peak();
    const long before = status_kib("VmRSS:");
    auto check = StreamingSignatureCheck::start(s.key, s.signature);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    platform::linux_impl::BoundedGet request;
    request.url = "https://127.0.0.1:" + std::to_string(port) + "/package.tar.gz";
    // A limit of 1 GiB, well above the 200,000,000 bytes served.
    request.limit = 1024ull * 1024 * 1024;
    request.options.ca_file = dir / "test-ca.pem";
    request.on_data = [&](std::span<const char> piece) {
      // Each arriving piece feeds the check and then the file, in the order received.
      check->update(piece);
      std::fwrite(piece.data(), 1, piece.size(), out);
      return util::ok();
    };
    auto got = platform::linux_impl::bounded_https_get(request);
    std::fclose(out);
    if (!got) state.SkipWithError(got.error().c_str());
    if (auto verified = check->finish(); !verified) state.SkipWithError(verified.error().c_str());
    // Keeps the largest growth seen over the passes.
    extra_kib = std::max(extra_kib, status_kib("VmHWM:") - before);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
  state.counters["extra_memory_MiB"] = static_cast<double>(extra_kib) / 1024.0;
  ::close(stop[1]);  // the server's read ends: it leaves
  ::waitpid(server_pid, nullptr, 0);
  std::filesystem::remove_all(dir);
}

// Three passes each. Real time is used because the download's wall time includes waiting on the
// server process.
BENCHMARK(BM_HashAndCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadWhileChecking)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
