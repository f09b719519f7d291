/*
 * Records what reaches a PulseAudio monitor source by running parec as a child process for the
 * object's lifetime; parec writes raw mono 32-bit little-endian floats at 48 kHz into a file. The
 * query methods never talk to parec: each rereads that file from the start, so they see whatever
 * has been written so far and can be polled while it grows.
 */
#include "support/monitor_recording.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace murmel::test_support {
namespace fs = std::filesystem;

namespace {

std::vector<float> read_floats(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<float> s;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) s.push_back(v);
  return s;
}

}  // namespace

MonitorRecording::MonitorRecording(const std::string& monitor, fs::path file) : file_(std::move(file)) {
  std::vector<std::string> argv{"parec", "--device=" + monitor, "--raw", "--format=float32le",
                                "--rate=48000", "--channels=1", "--latency-msec=20", file_.string()};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // When parec cannot be started, pid_ stays -1, so wait_recording returns false at once and the
  // destructor signals nothing.
  if (posix_spawnp(&pid_, "parec", nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
}

MonitorRecording::~MonitorRecording() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool MonitorRecording::wait_recording(std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    std::error_code ec;
    // Threshold: 4 bytes × 48000 / 20 = 9600 bytes, that is 2400 samples or 50 ms of audio.
    if (fs::exists(file_, ec) && fs::file_size(file_, ec) >= sizeof(float) * kRate / 20) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling a file that grows
  }
  return false;
}

std::optional<double> MonitorRecording::loud_seconds(float threshold, double quiet_after,
                                                     std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto s = read_floats(file_);
    std::size_t loud = 0;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (std::abs(s[i]) > threshold) {
        ++loud;
        last = i;
      }
    }
    // Needs at least one loud sample; with no loud sample it polls until the timeout. With
    // quiet_after 0.5, 36000 samples and the last loud one at index 10000, 26000 > 24000 passes,
    // and 4800 loud samples give 0.1 s.
    if (last && s.size() - *last > quiet_after * kRate) return static_cast<double>(loud) / kRate;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a file that grows
  }
}

double MonitorRecording::loud_seconds_now(float threshold) const {
  std::size_t loud = 0;
  for (float v : read_floats(file_)) loud += std::abs(v) > threshold;
  return static_cast<double>(loud) / kRate;
}

}  // namespace murmel::test_support
