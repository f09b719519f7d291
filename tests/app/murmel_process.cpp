/*
 * Runs the program under test as a separate process with private folders. UserFolders makes a
 * fresh temporary root holding HOME and the XDG folders, builds a complete environment from them
 * plus sanitizer settings and the shared desktop's variables, and lists the files a run created
 * below the root. MurmelProcess starts the binary, through setpriv as nobody if asked, with
 * standard input from /dev/null and standard output and error captured in files in its own
 * temporary folder. Its exit status is cached once reaped, so wait, running and kill never act on
 * a reaped pid again. The helpers read files, pick out critical lines and poll conditions.
 */
#include "murmel_process.h"

#include "desktop_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace murmel::test_app {
namespace fs = std::filesystem;

namespace {
// The counter keeps folders unique within one process; the pid in the name keeps them apart across
// processes.
std::atomic<int> g_counter{0};

fs::path fresh_dir(const std::string& stem) {
  auto dir = fs::temp_directory_path() /
             (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter.fetch_add(1)));
  // Clears anything a former process with the same pid left under that name.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// files() also uses this list to leave these six folders out.
const char* kFolders[] = {"home", "data", "config", "state", "cache", "runtime"};
}  // namespace

UserFolders::UserFolders() : root_(fresh_dir("murmel-app")) {
  for (const char* f : kFolders) fs::create_directories(root_ / f);
  // The runtime folder gets mode 0700; the root gets 0711, so other users can pass through it to
  // paths below without listing it.
  fs::permissions(root_ / "runtime", fs::perms::owner_all);
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

UserFolders::~UserFolders() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path UserFolders::log_file() const { return root_ / "data" / "com.murmel.app" / "logs" / "murmel.log"; }

std::vector<std::string> UserFolders::environment() const {
  // The list is complete rather than merged with this process's environment: only these entries,
  // sanitizer settings and the desktop's variables reach the program, with PATH fixed.
  std::vector<std::string> env{"HOME=" + (root_ / "home").string(),          "XDG_DATA_HOME=" + (root_ / "data").string(),
          "XDG_CONFIG_HOME=" + (root_ / "config").string(), "XDG_STATE_HOME=" + (root_ / "state").string(),
          "XDG_CACHE_HOME=" + (root_ / "cache").string(),   "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
          "PATH=/usr/bin:/bin",                            "NO_AT_BRIDGE=1"};
  // A sanitizer build's settings (suppressions, stack traces) reach the
  // program under test as they reach this test.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  // The program needs a desktop: its main window is part of the start-up.
  auto& desktop = shared_desktop();
  // The first call starts the shared desktop, so it can take up to its start-up timeouts.
  for (auto& entry : desktop.environment()) env.push_back(std::move(entry));
  return env;
}

std::vector<fs::path> UserFolders::files() const {
  std::vector<fs::path> found;
  // Paths are relative to the root; only the six top folders themselves are left out, so
  // "data/com.murmel.app" is listed once created.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    const auto relative = fs::relative(entry.path(), root_);
    bool preexisting = false;
    for (const char* f : kFolders) preexisting |= relative == fs::path(f);
    if (!preexisting) found.push_back(relative);
  }
  return found;
}

void UserFolders::give_to(uid_t uid, gid_t gid) const {
  // lchown changes links themselves rather than their targets; the iterator does not yield the
  // root, so it is changed on its own line below.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) ::lchown(entry.path().c_str(), uid, gid);
  ::chown(root_.c_str(), uid, gid);
}

MurmelProcess::MurmelProcess(Options options) {
  const auto dir = fresh_dir("murmel-proc");
  out_path_ = dir / "stdout";
  err_path_ = dir / "stderr";
  std::vector<std::string> argv;
  // With setpriv in front, the binary becomes an argument after "--" and setpriv switches user
  // before running it.
  if (options.as_nobody) argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  argv.push_back(options.binary.string());
  for (auto& a : options.args) argv.push_back(a);
  std::vector<char*> cargv;
  // The pointers point into argv and options.environment, which live until the spawn below has
  // returned.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  for (auto& e : options.environment) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn does not search PATH, so cargv[0] must be a path: setpriv's or the binary's own.
  const int rc = ::posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

MurmelProcess::~MurmelProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(30));
  }
  std::error_code ec;
  fs::remove_all(out_path_.parent_path(), ec);
}

// Polls with WNOHANG every 5 ms; a signalled process gives 128 + signal, e.g. 137 for SIGKILL (9).
// The first status found is cached and returned from then on.
std::optional<int> MurmelProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A zero timeout makes a single non-blocking check, which also reaps and caches the status of a
// process that has ended.
bool MurmelProcess::running() { return !wait(std::chrono::milliseconds(0)); }

void MurmelProcess::kill(int signal) {
  // After reaping, the pid may belong to another process, so no signal is sent.
  if (!status_) ::kill(pid_, signal);
}

std::string MurmelProcess::out() const { return read_file(out_path_); }
std::string MurmelProcess::err() const { return read_file(err_path_); }

fs::path murmel_binary() { return fs::path(MURMEL_BINARY_DIR) / "murmel"; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string first_critical_of_ours(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("CRITICAL") == std::string::npos) continue;
    // Lines from WebKit's helper processes are skipped even when they are critical.
    if (line.starts_with("(WebKitWebProcess:") || line.starts_with("(WebKitNetworkProcess:")) continue;
    return line;
  }
  return "";
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds returns true even with
  // a zero timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace murmel::test_app
