#pragma once
// The real `murmel` binary started as a user would, in a private set of
// HOME and XDG folders, with its standard output and error kept in files.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murmel::test_app {

// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR (mode 0700) under one temporary root, removed at the end.
class UserFolders {
 public:
  UserFolders();
  ~UserFolders();
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
  // Where the log lands outside portable mode.
  std::filesystem::path log_file() const;
  // "KEY=value" entries for these folders (plus PATH).
  std::vector<std::string> environment() const;
  // Every file below the root (folders that were there from the start excluded).
  std::vector<std::filesystem::path> files() const;
  // Hands the folders to another user (for runs under setpriv).
  void give_to(uid_t uid, gid_t gid) const;

 private:
  std::filesystem::path root_;
};

class MurmelProcess {
 public:
  struct Options {
    std::filesystem::path binary;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    bool as_nobody = false;  // started through setpriv as the user nobody
  };
  explicit MurmelProcess(Options options);
  // Ends a process that still runs (SIGKILL) and reaps it.
  ~MurmelProcess();
  MurmelProcess(const MurmelProcess&) = delete;
  MurmelProcess& operator=(const MurmelProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended within `timeout`; 128+signal
  // for a signal.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();
  void kill(int signal);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path out_path_;
  std::filesystem::path err_path_;
};

// The built binary.
std::filesystem::path murmel_binary();
// The file's text ("" when missing).
std::string read_file(const std::filesystem::path& path);
// The first CRITICAL line in `output` that our own process wrote ("" when
// none). WebKit's helper processes share our stderr and mark their GLib
// lines "(WebKitWebProcess:<pid>)"; those are not ours.
std::string first_critical_of_ours(const std::string& output);
// Polls `condition` every 10 ms until it holds or `timeout` passes (long:
// a sanitizer build on a loaded machine starts slowly).
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace murmel::test_app
