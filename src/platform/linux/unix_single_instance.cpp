/*
 * Lets only one launch per user and folder run. claim vets a private folder, then tries a
 * non-blocking exclusive flock on its lock file. The winner binds a Unix stream socket there and
 * gives the lock, the listener and a wake pipe to a guard. The guard's background thread accepts
 * connections and passes each decoded launch request to the handler. A later launch instead
 * connects, sends a 4-byte big-endian length and the JSON request, and waits for one
 * acknowledgement byte. The guard's destructor wakes and joins the thread, removes the socket and
 * only then releases the lock.
 */
#include "platform/linux/unix_single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "util/log.h"
#include "util/quoted_path.h"

namespace murmel::platform::linux_impl {
namespace {

using Clock = std::chrono::steady_clock;
// One deadline for reading a whole message, header and body, from a connected client in serve.
constexpr auto kReadTimeout = std::chrono::seconds(2);
// One deadline covers both the connect retries and the wait for the acknowledgement byte in
// hand_over.
constexpr auto kHandOverTimeout = std::chrono::seconds(5);

// Appends the text of the current errno, so it must be called right after the failing system call,
// before anything else can change errno.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Move-only owner of a file descriptor, where -1 means empty; the descriptor is closed on reset,
// on move assignment and on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The self-move check keeps reset from closing the very descriptor that is about to be kept.
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Our own folder of mode 0700, not a link; created when missing.
util::Status ensure_private_folder(const std::filesystem::path& folder) {
  // EEXIST is accepted so that an existing folder is vetted by lstat below; the umask can only
  // narrow the 0700 mode, which the 077 check allows.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return util::fail(system_error("cannot create " + util::quoted_path(folder)));
  struct stat st{};
  // lstat rather than stat, so a symbolic link in place of the folder is seen as a link instead of
  // being followed.
  if (::lstat(folder.c_str(), &st) != 0) return util::fail(system_error("cannot inspect " + util::quoted_path(folder)));
  if (S_ISLNK(st.st_mode)) return util::fail(util::quoted_path(folder) + " is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return util::fail(util::quoted_path(folder) + " is not a folder");
  // The folder must belong to the effective user; otherwise the lock and socket inside it would be
  // under another user's control.
  if (st.st_uid != ::geteuid())
    return util::fail(util::quoted_path(folder) + " belongs to user " + std::to_string(st.st_uid));
  // 077 covers every group and other permission bit; e.g. mode 0750 gives 050, which is refused.
  if ((st.st_mode & 077) != 0) return util::fail(util::quoted_path(folder) + " is open to other users");
  return util::ok();
}

util::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // sun_path must hold the text plus its terminating NUL; e.g. with Linux's 108-byte sun_path, at
  // most 107 characters fit.
  if (text.size() >= sizeof(address.sun_path)) return util::fail("socket path too long: " + text);
  // Copies the terminating NUL as well; the zero-initialised address already holds zeros after it.
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Milliseconds left for poll, clamped at zero so that a passed deadline makes poll return at once;
// a negative value would make poll wait forever.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `size` bytes before `deadline`.
bool read_exactly(int fd, char* data, std::size_t size, Clock::time_point deadline) {
  // Each pass polls with what remains of the shared deadline, so a client that sends one byte at a
  // time still cannot hold the caller beyond it.
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the deadline passed with nothing to read; any other poll error also ends the
    // read.
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // recv returning 0 means the peer closed the connection before all the bytes arrived.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Loops until every byte is written; MSG_NOSIGNAL makes a closed peer fail with an error instead
// of raising SIGPIPE.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Parses without exceptions; anything but an object with an array "args" of strings and a string
// "cwd" yields nullopt. One non-string argument rejects the whole request, and extra members are
// ignored.
std::optional<LaunchRequest> decode_request(const std::string& body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto args = json.find("args");
  const auto cwd = json.find("cwd");
  if (args == json.end() || !args->is_array() || cwd == json.end() || !cwd->is_string()) return std::nullopt;
  LaunchRequest request;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    request.args.push_back(arg.get<std::string>());
  }
  request.cwd = cwd->get<std::string>();
  return request;
}

// Holds the lock, the listening socket and both ends of the wake pipe for as long as this process
// is the first instance; its thread serves one client at a time.
class UnixInstanceGuard final : public InstanceGuard {
 public:
  UnixInstanceGuard(Fd lock, Fd listener, Fd wake_read, Fd wake_write, std::filesystem::path socket_path,
                    SingleInstance::Handler handler)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)),
        socket_path_(std::move(socket_path)),
        handler_(std::move(handler)) {
    // Started in the body, after every member the thread reads has been initialised.
    thread_ = std::jthread([this] { listen_loop(); });
  }

  ~UnixInstanceGuard() override {
    const char byte = 0;
    // One byte makes the wake end readable, which listen_loop's poll takes as the order to stop.
    [[maybe_unused]] auto written = ::write(wake_write_.get(), &byte, 1);
    // Joined before the listener is closed, so the thread never polls or accepts on a closed
    // descriptor.
    if (thread_.joinable()) thread_.join();
    // Closing and unlinking happen while the lock is still held, so the next instance to take the
    // lock binds a fresh socket.
    listener_.reset();
    ::unlink(socket_path_.c_str());
    lock_.reset();  // frees the guard last
  }

 private:
  void listen_loop() {
    for (;;) {
      // Waits with no timeout on both the listener and the wake pipe; at most one connection is
      // accepted per pass.
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        log::warn(kSingleInstanceLogTarget, "Second-launch listener stopped: {}", std::strerror(errno));
        return;
      }
      // Any event on the wake pipe, data or hangup, ends the loop before a waiting connection is
      // looked at.
      if (fds[1].revents != 0) return;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        log::warn(kSingleInstanceLogTarget, "Second-launch listener stopped: the socket failed");
        return;
      }
      if (fds[0].revents & POLLIN) {
        // SOCK_CLOEXEC is set as part of accept4; a failed accept leaves an empty Fd and the loop
        // polls again. The client is closed when this pass ends.
        Fd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client) serve(client.get());
      }
    }
  }

  void serve(int client) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    // The kernel supplies the peer's credentials; a connection from another user, or one whose
    // credentials cannot be read, is closed without being read.
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
      log::warn(kSingleInstanceLogTarget, "Dropped a second-launch message from user {} (process {})", peer.uid,
                peer.pid);
      return;
    }
    // Header and body share this deadline, so a client has two seconds for the whole message.
    const auto deadline = Clock::now() + kReadTimeout;
    unsigned char header[4];
    if (!read_exactly(client, reinterpret_cast<char*>(header), sizeof(header), deadline)) {
      log::warn(kSingleInstanceLogTarget, "Dropped a second-launch message: incomplete length");
      return;
    }
    // Big-endian length: the bytes 00 00 01 00 give 256.
    const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    // Checked before the body is allocated, so a header such as FF FF FF FF (about 4 GiB) is
    // refused before any memory is set aside.
    if (size > kMaxLaunchMessageBytes) {
      log::warn(kSingleInstanceLogTarget, "Dropped a second-launch message of {} bytes (at most {})", size,
                kMaxLaunchMessageBytes);
      return;
    }
    std::string body(size, '\0');
    if (!read_exactly(client, body.data(), size, deadline)) {
      log::warn(kSingleInstanceLogTarget, "Dropped a second-launch message: incomplete body");
      return;
    }
    auto request = decode_request(body);
    if (!request) {
      log::warn(kSingleInstanceLogTarget, "Dropped a second-launch message that is not a launch request");
      return;
    }
    // The acknowledgement goes out before the handler runs, so the second launch can return
    // without waiting for it; a failed send still lets the request be handled.
    const char ack = 1;
    send_all(client, &ack, 1);
    // The handler runs on the listener thread, not the main thread, and no other connection is
    // accepted while it runs.
    handler_(std::move(*request));
  }

  Fd lock_;
  Fd listener_;
  Fd wake_read_;
  Fd wake_write_;
  std::filesystem::path socket_path_;
  SingleInstance::Handler handler_;
  std::jthread thread_;
};

// Called once the flock is held; any socket file at the path then belongs to an instance that no
// longer holds the lock, so it is removed before binding.
util::Result<InstanceClaim> become_first(Fd lock, const std::filesystem::path& socket_path,
                                         SingleInstance::Handler handler) {
  auto address = socket_address(socket_path);
  if (!address) return util::fail(address.error());
  ::unlink(socket_path.c_str());  // left behind by an instance that crashed
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return util::fail(system_error("cannot create the socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
    return util::fail(system_error("cannot bind " + util::quoted_path(socket_path)));
  // Up to 16 connections can wait in the backlog while the thread serves one at a time.
  if (::listen(listener.get(), 16) != 0) return util::fail(system_error("cannot listen"));
  int pipe_fds[2];
  // The pipe carries no data of its own; it only wakes the listener thread's poll.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return util::fail(system_error("cannot create a pipe"));
  InstanceClaim claim;
  // Every descriptor moves into the guard here; from now on the guard's destructor releases them.
  claim.guard = std::make_unique<UnixInstanceGuard>(std::move(lock), std::move(listener), Fd(pipe_fds[0]),
                                                    Fd(pipe_fds[1]), socket_path, std::move(handler));
  return claim;
}

util::Status hand_over(const std::filesystem::path& socket_path, const LaunchRequest& self) {
  auto address = socket_address(socket_path);
  if (!address) return util::fail(address.error());
  nlohmann::json message{{"args", self.args}, {"cwd", self.cwd}};
  // The replace handler turns invalid UTF-8 in the arguments or the folder into replacement
  // characters instead of letting dump throw.
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The receiver enforces the same limit; checking it here gives a clear error instead of a
  // dropped message.
  if (body.size() > kMaxLaunchMessageBytes) return util::fail("the arguments are too long to hand over");

  const auto deadline = Clock::now() + kHandOverTimeout;
  Fd connection;
  // The first instance may hold the lock and not listen yet.
  for (;;) {
    // Each try uses a new socket; the move assignment closes the one from the previous failed
    // connect.
    connection = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection) return util::fail(system_error("cannot create the socket"));
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) break;
    // Retries every 10 ms until the five-second deadline has passed.
    if (Clock::now() >= deadline) return util::fail(system_error("cannot reach the running instance"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The cast is exact because the size is already capped at 64 KiB.
  const auto size = static_cast<std::uint32_t>(body.size());
  const unsigned char header[4] = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                                   static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  if (!send_all(connection.get(), reinterpret_cast<const char*>(header), 4) ||
      !send_all(connection.get(), body.data(), body.size()))
    return util::fail(system_error("cannot send to the running instance"));
  char ack = 0;
  // The wait for the acknowledgement uses what remains of the same deadline as the connect
  // retries.
  if (!read_exactly(connection.get(), &ack, 1, deadline)) return util::fail("the running instance did not answer");
  return util::ok();
}

}  // namespace

UnixSingleInstance::UnixSingleInstance(std::string app_id, std::optional<std::filesystem::path> folder)
    : app_id_(std::move(app_id)), folder_(std::move(folder)) {}

// XDG_RUNTIME_DIR is used only when it is set, non-empty and absolute; e.g. app id "x" with euid
// 1000 and no variable gives /tmp/x-1000.
std::filesystem::path UnixSingleInstance::default_folder(const std::string& app_id) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && runtime[0] == '/')
    return std::filesystem::path(runtime) / app_id;
  return std::filesystem::path("/tmp") / (app_id + "-" + std::to_string(::geteuid()));
}

util::Result<InstanceClaim> UnixSingleInstance::claim(const LaunchRequest& self, Handler on_second_launch) {
  // Whichever folder is chosen, it is vetted before anything in it is opened.
  const auto folder = folder_ ? *folder_ : default_folder(app_id_);
  if (auto ready = ensure_private_folder(folder); !ready) return util::fail(ready.error());
  const auto lock_path = folder / "instance.lock";
  // O_NOFOLLOW refuses a symbolic link at the lock path; O_CREAT with mode 0600 creates the file
  // on first use.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return util::fail(system_error("cannot open " + util::quoted_path(lock_path)));
  int locked;
  // Non-blocking, so a second launch learns at once that another process holds the lock; the loop
  // only retries after interruption by a signal.
  do {
    locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  const auto socket_path = folder / "instance.sock";
  if (locked == 0) return become_first(std::move(lock), socket_path, std::move(on_second_launch));
  // EWOULDBLOCK means another process holds the lock; any other error fails the claim.
  if (errno != EWOULDBLOCK) return util::fail(system_error("cannot lock " + util::quoted_path(lock_path)));
  InstanceClaim claim;
  // Losing the lock is not a failure: the claim comes back without a guard, and a failed hand-over
  // is only recorded in hand_over_error.
  if (auto sent = hand_over(socket_path, self); !sent) claim.hand_over_error = sent.error();
  return claim;
}

}  // namespace murmel::platform::linux_impl
