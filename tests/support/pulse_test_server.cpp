/*
 * Starts a private pulseaudio daemon in a fresh temporary folder and points this process's
 * environment at it, so pactl calls and audio libraries reach it. Each microphone is a pipe source
 * fed by a Feeder thread that writes a 10 ms block into its FIFO every 10 ms. write_pcm,
 * wait_written and pause_feed reach that thread only through the Feeder's mutex, queue and
 * condition variable, while feeders_mutex_ guards just the map. The destructor stops the feeders
 * first, then the daemon, then restores the environment and deletes the folder.
 */
#include "support/pulse_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/run_command.h"

extern char** environ;

namespace murmel::test_support {
namespace fs = std::filesystem;

namespace {

// Each block is 160 × 2 = 320 bytes of s16le.
constexpr std::size_t kFeedFrames = 160;  // 10 ms at 16 kHz

bool wait_child_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD means the child was already reaped, which counts as exited just like a reaped status.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

util::Result<std::unique_ptr<PulseTestServer>> PulseTestServer::start(std::chrono::milliseconds timeout) {
  // Built with new because the constructor is private; on failure the unique_ptr destroys the
  // half-started server, which stops the daemon and restores the environment.
  std::unique_ptr<PulseTestServer> server(new PulseTestServer());
  if (auto s = server->launch(timeout); !s) return util::fail(s.error());
  return server;
}

void PulseTestServer::set_env(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  // Keeps the earlier value, or nullopt when the name was unset, so the destructor can put it back
  // or remove it.
  saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  setenv(name, value.c_str(), 1);
}

util::Status PulseTestServer::launch(std::chrono::milliseconds timeout) {
  std::string tmpl = (fs::temp_directory_path() / "murmel-pulse-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so tmpl then holds the created folder's name.
  if (!mkdtemp(tmpl.data())) return util::fail(std::string("mkdtemp: ") + std::strerror(errno));
  root_ = tmpl;
  runtime_dir_ = root_ / "run";
  home_dir_ = root_ / "home";
  fifo_ = root_ / "mic.fifo";  // module-pipe-source makes the FIFO itself
  log_ = root_ / "pulseaudio.log";
  fs::create_directories(runtime_dir_);
  fs::create_directories(home_dir_ / ".config" / "pulse");
  // Replace leaves the runtime folder with owner-only read, write and execute.
  fs::permissions(runtime_dir_, fs::perms::owner_all, fs::perm_options::replace);
  {
    std::ofstream rc(home_dir_ / ".asoundrc");
    rc << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  }

  // Set before spawning, so the daemon and every later pactl child inherit them through environ.
  set_env("XDG_RUNTIME_DIR", runtime_dir_.string());
  set_env("HOME", home_dir_.string());
  set_env("PULSE_SERVER", server_address());
  set_env("PULSE_RUNTIME_PATH", (runtime_dir_ / "pulse").string());

  const std::string pipe_source = std::string("module-pipe-source source_name=") + kMicName + " file=" +
                                  fifo_.string() + " format=s16le rate=16000 channels=1" +
                                  " source_properties=device.description=" + kMicDescription;
  std::vector<std::string> argv{"pulseaudio",   "--daemonize=no",   "--exit-idle-time=-1",
                                "-n",           "--disallow-exit",  "--use-pid-file=no",
                                "--log-target=stderr", "-L",        "module-null-sink",
                                "-L",           "module-native-protocol-unix", "-L",
                                pipe_source};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The daemon's stdout is opened onto the log file and stderr duplicated onto it, so server_log
  // shows both.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    return util::fail(std::string("cannot start pulseaudio: ") + std::strerror(rc));
  }

  // Bounded start-up: the socket, the FIFO and an answer to pactl.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::error_code ec;
    // Ready only when the FIFO and the native socket exist and pactl info exits with 0; otherwise
    // polled every 20 ms.
    if (fs::exists(fifo_, ec) && fs::exists(runtime_dir_ / "pulse" / "native", ec)) {
      auto info = run_command({"pactl", "info"});
      if (info && info->exit_code == 0) break;
    }
    int status = 0;
    // A daemon that dies early is reaped here, and pid_ is reset so the destructor does not signal
    // it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return util::fail("pulseaudio exited during start-up: " + server_log());
    }
    if (std::chrono::steady_clock::now() >= deadline) return util::fail("pulseaudio did not start: " + server_log());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (auto out = pactl({"set-default-source", kMicName}); !out) return util::fail(out.error());
  // The default microphone's feeder gets an empty module, which remove_microphone refuses.
  return start_feeder(kMicName, fifo_, "");
}

util::Status PulseTestServer::start_feeder(const std::string& name, const fs::path& fifo, std::string module) {
  auto feeder = std::make_unique<Feeder>();
  feeder->module = std::move(module);
  // O_RDWR never blocks on open and keeps the FIFO from signalling end of file.
  feeder->fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (feeder->fd < 0) return util::fail("cannot open the microphone FIFO: " + std::string(std::strerror(errno)));
  Feeder* f = feeder.get();
  // f stays valid after the unique_ptr moves into the map, since the Feeder itself never moves. An
  // existing entry of the same name is replaced, and its Feeder's destructor stops that thread.
  f->thread = std::jthread([f](std::stop_token stop) { f->run(stop); });
  std::lock_guard lock(feeders_mutex_);
  feeders_[name] = std::move(feeder);
  return util::ok();
}

util::Status PulseTestServer::add_microphone(const std::string& name, const std::string& description) {
  const fs::path fifo = root_ / (name + ".fifo");
  // The description may hold spaces: quoted for the server's argument parser.
  auto index = pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo.string(),
                      "format=s16le", "rate=16000", "channels=1",
                      "source_properties=\"device.description='" + description + "'\""});
  if (!index) return util::fail(index.error());
  // pactl load-module prints the new module's index; trailing newlines and spaces are trimmed, so
  // "24\n" becomes "24" for unload-module.
  std::string module = *index;
  while (!module.empty() && (module.back() == '\n' || module.back() == ' ')) module.pop_back();
  return start_feeder(name, fifo, module);
}

util::Status PulseTestServer::remove_microphone(const std::string& name) {
  std::unique_ptr<Feeder> feeder;
  {
    std::lock_guard lock(feeders_mutex_);
    auto it = feeders_.find(name);
    // Unknown names and the default microphone, whose module is empty, are refused.
    if (it == feeders_.end() || it->second->module.empty()) return util::fail("no added microphone " + name);
    feeder = std::move(it->second);
    feeders_.erase(it);
  }
  const std::string module = feeder->module;
  // Destroyed outside feeders_mutex_, so joining the thread does not hold up other lookups.
  feeder.reset();  // stops writing before the server drops the FIFO
  if (auto out = pactl({"unload-module", module}); !out) return util::fail(out.error());
  return util::ok();
}

PulseTestServer::Feeder* PulseTestServer::feeder(const std::string& mic) {
  std::lock_guard lock(feeders_mutex_);
  auto it = feeders_.find(mic);
  return it == feeders_.end() ? nullptr : it->second.get();
}

PulseTestServer::Feeder::~Feeder() {
  // Stop and join before close, so the thread never writes to a closed or reused descriptor.
  if (thread.joinable()) {
    thread.request_stop();
    thread.join();
  }
  if (fd >= 0) ::close(fd);
}

PulseTestServer::~PulseTestServer() {
  {
    std::lock_guard lock(feeders_mutex_);
    // Feeders stop first, so no thread is still writing into FIFOs while the daemon shuts down.
    feeders_.clear();
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // SIGTERM gets 5 seconds, then SIGKILL gets another 5.
    if (!wait_child_exit(pid_, std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      wait_child_exit(pid_, std::chrono::seconds(5));
    }
  }
  // Restored in reverse, so a name set twice ends with the value it had before the first set.
  for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string PulseTestServer::server_address() const { return "unix:" + (runtime_dir_ / "pulse" / "native").string(); }

std::string PulseTestServer::server_log() const {
  std::ifstream in(log_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

util::Result<std::string> PulseTestServer::pactl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = run_command(argv);
  if (!out) return util::fail(out.error());
  // The output keeps its trailing newline as printed; on a nonzero exit it goes into the error
  // text instead.
  if (out->exit_code != 0) return util::fail("pactl failed: " + out->output);
  return out->output;
}

void PulseTestServer::write_pcm(std::span<const std::int16_t> samples, const std::string& mic) {
  Feeder* f = feeder(mic);
  // For an unknown microphone the samples are dropped without a sign.
  if (!f) return;
  {
    std::lock_guard lock(f->mutex);
    f->queue.insert(f->queue.end(), samples.begin(), samples.end());
  }
  f->changed.notify_all();
}

bool PulseTestServer::wait_written(std::chrono::milliseconds timeout, const std::string& mic) {
  Feeder* f = feeder(mic);
  if (!f) return false;
  std::unique_lock lock(f->mutex);
  // True once the feeder has taken every queued sample into a block; false on timeout or an
  // unknown microphone.
  return f->changed.wait_for(lock, timeout, [&] { return f->queue.empty(); });
}

void PulseTestServer::pause_feed(bool paused, const std::string& mic) {
  Feeder* f = feeder(mic);
  if (!f) return;
  {
    std::lock_guard lock(f->mutex);
    f->paused = paused;
  }
  f->changed.notify_all();
}

void PulseTestServer::Feeder::run(std::stop_token stop) {
  std::array<std::int16_t, kFeedFrames> block{};
  auto next = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    bool write = false;
    {
      std::unique_lock lock(mutex);
      if (!paused) {
        block.fill(0);
        // Queued samples first, zeros after: 100 queued samples give a block of those 100 followed
        // by 60 zeros, so each round writes a full 320 bytes.
        for (std::size_t i = 0; i < block.size() && !queue.empty(); ++i) {
          block[i] = queue.front();
          queue.pop_front();
        }
        write = true;
      }
    }
    // Wakes wait_written, whose predicate checks for an empty queue.
    changed.notify_all();
    if (write) {
      // A full pipe (the server is behind) drops the block, as a device overrun would.
      [[maybe_unused]] ssize_t n = ::write(fd, block.data(), sizeof block);
    }
    // Each deadline is 10 ms after the previous one, not after now, so the rate does not drift; a
    // late round makes the next wait return at once.
    next += std::chrono::milliseconds(10);
    std::unique_lock lock(mutex);
    // The predicate is always false, so notifications from write_pcm do not end the wait; only the
    // deadline or a stop request does.
    changed.wait_until(lock, stop, next, [] { return false; });
  }
}

}  // namespace murmel::test_support
