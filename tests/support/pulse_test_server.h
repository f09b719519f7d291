#pragma once
// PulseTestServer: a private PulseAudio server for tests that need the real
// audio stack without hardware. It runs in its own XDG_RUNTIME_DIR and HOME
// (whose .asoundrc sends ALSA's default device to it), with a null sink for
// output and a pipe source "mic" (s16le, 16 kHz, mono) as the default source.
// A feeder thread writes the microphone in real time: queued PCM first,
// silence otherwise, as a real microphone never stops delivering. More pipe
// sources can be loaded and unloaded while it runs, each with its own feeder.
// While it lives, the process environment points PortAudio/ALSA and libpulse
// at it; the destructor stops the server, restores the environment and
// removes the folders. One server per process at a time.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "util/result.h"

namespace murmel::test_support {

class PulseTestServer {
 public:
  static constexpr std::uint32_t kMicRate = 16000;

  // Starts the server and waits (at most `timeout`) until it answers.
  static util::Result<std::unique_ptr<PulseTestServer>> start(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~PulseTestServer();
  PulseTestServer(const PulseTestServer&) = delete;
  PulseTestServer& operator=(const PulseTestServer&) = delete;

  static constexpr const char* kMicName = "mic";
  static constexpr const char* kMicDescription = "Microphone";

  // Queues s16le 16 kHz mono samples for a microphone (the default one
  // unless named).
  void write_pcm(std::span<const std::int16_t> samples, const std::string& mic = kMicName);
  // Waits (real time) until everything queued has gone into the FIFO.
  bool wait_written(std::chrono::milliseconds timeout, const std::string& mic = kMicName);
  // Stops or resumes the feeder: a stopped microphone delivers nothing at all.
  void pause_feed(bool paused, const std::string& mic = kMicName);

  // Loads another pipe source (s16le, 16 kHz, mono) with the description a
  // user would see, fed like the first one.
  util::Status add_microphone(const std::string& name, const std::string& description);
  // Unloads it, as when a headset is unplugged.
  util::Status remove_microphone(const std::string& name);

  // Runs pactl against this server; the output on exit code 0, else an error
  // holding the output.
  util::Result<std::string> pactl(const std::vector<std::string>& args);

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& runtime_dir() const { return runtime_dir_; }
  const std::filesystem::path& home_dir() const { return home_dir_; }
  const std::filesystem::path& fifo_path() const { return fifo_; }
  std::string server_address() const;  // "unix:<socket>"
  // What the server has logged so far (for failure messages).
  std::string server_log() const;

 private:
  PulseTestServer() = default;
  // Writes one FIFO in real time.
  struct Feeder {
    ~Feeder();
    void run(std::stop_token stop);

    int fd = -1;
    std::string module;  // the module's index; empty for the first microphone
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::int16_t> queue;
    bool paused = false;
    std::jthread thread;  // last: stopped and joined before the rest goes
  };

  util::Status launch(std::chrono::milliseconds timeout);
  util::Status start_feeder(const std::string& name, const std::filesystem::path& fifo, std::string module);
  Feeder* feeder(const std::string& mic);
  void set_env(const char* name, const std::string& value);

  std::filesystem::path root_, runtime_dir_, home_dir_, fifo_, log_;
  pid_t pid_ = -1;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;

  std::mutex feeders_mutex_;
  std::map<std::string, std::unique_ptr<Feeder>> feeders_;
};

}  // namespace murmel::test_support
