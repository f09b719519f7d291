#pragma once
// A display server that accepts connections and never answers: a client's
// XOpenDisplay against it waits until hang_up(). Listens on 127.0.0.1 at
// the TCP port of a display number that nothing else serves.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tobrin_keys::testing_x11 {

class SilentDisplayServer {
 public:
  SilentDisplayServer();
  ~SilentDisplayServer();
  SilentDisplayServer(const SilentDisplayServer&) = delete;
  SilentDisplayServer& operator=(const SilentDisplayServer&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }  // "127.0.0.1:N"

  // True once a client has connected; waits at most `bound`.
  bool wait_for_client(std::chrono::milliseconds bound);
  // Closes every connection (waiting clients see the end of the stream) and
  // refuses new ones.
  void hang_up();

 private:
  void accept_loop(std::stop_token stop);

  int listener_ = -1;
  std::string display_;
  std::string error_;
  std::mutex mutex_;
  std::condition_variable connected_;
  std::vector<int> clients_;  // guarded by mutex_
  std::jthread thread_;
};

}  // namespace tobrin_keys::testing_x11
