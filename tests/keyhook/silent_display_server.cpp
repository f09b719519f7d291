/*
 * Opens a loopback TCP socket, binds it to the first free X display port from display 100 upward,
 * and starts a jthread that accepts connections and keeps each client descriptor without ever
 * reading or writing on it. wait_for_client blocks on the condition variable that the accept loop
 * signals under mutex_. hang_up, also run by the destructor, stops and joins the thread before
 * closing the listener and every client, so no accept can add a descriptor after the list is
 * emptied.
 */
#include "silent_display_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tobrin_keys::testing_x11 {

SilentDisplayServer::SilentDisplayServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return;
  }
  // X clients reach display N over TCP at port 6000 + N.
  for (int number = 100; number < 1000; ++number) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind leaves the socket unbound, so the same socket is tried on the next port: if
    // 6100 is taken, 6101 (display :101) is next.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      display_ = "127.0.0.1:" + std::to_string(number);
      break;
    }
  }
  // display_ is still empty only when all 900 ports from 6100 to 6999 failed; ok() is false in
  // either case.
  if (display_.empty() || ::listen(listener_, 8) != 0) {
    error_ = "no free display port on 127.0.0.1";
    return;
  }
  thread_ = std::jthread([this](std::stop_token stop) { accept_loop(stop); });
}

SilentDisplayServer::~SilentDisplayServer() { hang_up(); }

void SilentDisplayServer::accept_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms poll bound is the longest a stop request waits before the loop sees it.
    if (::poll(&p, 1, 20) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard lock(mutex_);
      clients_.push_back(client);
    }
    connected_.notify_all();
  }
}

bool SilentDisplayServer::wait_for_client(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return connected_.wait_for(lock, bound, [&] { return !clients_.empty(); });
}

void SilentDisplayServer::hang_up() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  // Later clients are refused rather than left waiting.
  if (listener_ >= 0) ::close(listener_);
  // Reset so that a second hang_up, such as the destructor after a test's own call, closes nothing
  // again.
  listener_ = -1;
  std::lock_guard lock(mutex_);
  for (int client : clients_) ::close(client);
  clients_.clear();
}

}  // namespace tobrin_keys::testing_x11
