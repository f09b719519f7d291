// The single-instance layer on a real Unix socket: hand-over, the checks of
// its folder, and descriptors that a restart by exec does not inherit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "platform/linux/unix_single_instance.h"

namespace {

namespace fs = std::filesystem;
using murmel::platform::LaunchRequest;
using murmel::platform::linux_impl::UnixSingleInstance;

// Each test gets its own empty root; folder_ is left uncreated, so the first claim has to make it,
// and the hand-over test checks that the claim left it with owner-only rights.
class UnixSingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests apart, e.g.
    // "murmel-si-1234-EveryDescriptorIsCloseOnExec".
    root_ = fs::temp_directory_path() / ("murmel-si-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that died before TearDown.
    fs::remove_all(root_);
    fs::create_directories(root_);
    folder_ = root_ / "com.murmel.app";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path folder_;
};

// Collects the requests the first instance's callback receives, from whatever thread the layer
// calls it on; the mutex guards requests, and wait_for gives up with false after 30 seconds if
// fewer than n have come.
struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<LaunchRequest> requests;
  void put(LaunchRequest r) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
    arrived.notify_all();
  }
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return requests.size() >= n; });
  }
};

TEST_F(UnixSingleInstanceTest, LaterClaimHandsItsArgumentsToTheFirst) {
  Inbox inbox;
  UnixSingleInstance first_layer("com.murmel.app", folder_);
  auto first = first_layer.claim({{"--start-hidden"}, "/a"}, [&](LaunchRequest r) { inbox.put(std::move(r)); });
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->guard);
  // Masking with perms::all compares only the nine rights bits, so the folder must be exactly
  // 0700.
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);

  UnixSingleInstance second_layer("com.murmel.app", folder_);
  // A claim that is not first must never get requests itself, hence FAIL(); the non-ASCII, newline
  // and quoted argument checks that the hand-over keeps arguments byte for byte.
  auto second = second_layer.claim({{"--cancel", "é\n\"quoted\""}, "/some/where"}, [](LaunchRequest) { FAIL(); });
  ASSERT_TRUE(second.ok()) << second.error();
  // No guard means another instance was first; no hand_over_error means the request reached it.
  EXPECT_FALSE(second->guard);
  EXPECT_FALSE(second->hand_over_error);
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.requests[0].args, (std::vector<std::string>{"--cancel", "é\n\"quoted\""}));
  EXPECT_EQ(inbox.requests[0].cwd, "/some/where");

  // Once the first lets go, the next claim is first itself.
  first->guard.reset();
  // With the first guard released, the same layer that handed over before now becomes first.
  auto third = second_layer.claim({{}, "/"}, [](LaunchRequest) {});
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE(third->guard);
}

TEST_F(UnixSingleInstanceTest, FolderThatIsNotPrivateIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* reason;
  };
  // Each case leaves folder_ in a state that the claim must refuse, and its reason must appear in
  // the error text.
  const Case cases[] = {
      {"other owner",
       [&] {
         fs::create_directory(folder_);
         fs::permissions(folder_, fs::perms::owner_all);
         ASSERT_NE(nobody, nullptr);
         ASSERT_EQ(::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
       },
       "belongs to user"},
      {"open mode",
       [&] {
         fs::create_directory(folder_);
         // Group read and search alone (0750) already count as open.
         fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
       },
       "open to other users"},
      {"symbolic link",
       [&] {
         fs::create_directory(root_ / "elsewhere");
         fs::permissions(root_ / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(root_ / "elsewhere", folder_);
       },
       "symbolic link"},
      {"a file", [&] { std::ofstream(folder_) << "x"; }, "not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all on a symbolic link removes only the link, so the link's target from the previous
    // case is removed separately.
    fs::remove_all(folder_);
    fs::remove_all(root_ / "elsewhere");
    c.prepare();
    UnixSingleInstance layer("com.murmel.app", folder_);
    auto claim = layer.claim({{}, "/"}, [](LaunchRequest) {});
    ASSERT_FALSE(claim.ok());
    EXPECT_NE(claim.error().find(c.reason), std::string::npos) << claim.error();
    // A refused claim must not leave a socket behind.
    EXPECT_FALSE(fs::exists(folder_ / "instance.sock"));
  }
}

// The listing includes the descriptor the iterator itself holds open while reading.
std::set<int> open_descriptors() {
  std::set<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) fds.insert(std::stoi(entry.path().filename()));
  return fds;
}

TEST_F(UnixSingleInstanceTest, EveryDescriptorIsCloseOnExec) {
  // The snapshot is taken before the layer exists, so every descriptor added afterwards belongs to
  // the claim.
  const auto before = open_descriptors();
  UnixSingleInstance layer("com.murmel.app", folder_);
  auto claim = layer.claim({{}, "/"}, [](LaunchRequest) {});
  ASSERT_TRUE(claim.ok() && claim->guard);
  std::size_t added = 0;
  for (int fd : open_descriptors()) {
    if (before.count(fd)) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    // By now the iterator has closed its descriptor, so F_GETFD fails on it.
    if (flags < 0) continue;  // the directory iterator's own descriptor
    ++added;
    std::error_code ec;
    EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd << " ("
                                    << fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string() << ")";
  }
  EXPECT_GE(added, 3u);  // lock, socket, wake pipe
}

// An absolute XDG_RUNTIME_DIR gives that folder plus the name; a relative or missing one gives
// /tmp/<name>-<euid>, e.g. /tmp/com.murmel.app-1000 for euid 1000.
TEST(UnixSingleInstanceFolder, PrivateRuntimeFolderOrAPerUserOne) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the pointer from getenv may not survive the setenv calls below.
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(UnixSingleInstance::default_folder("com.murmel.app"), fs::path("/run/user/4242/com.murmel.app"));
  ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  EXPECT_EQ(UnixSingleInstance::default_folder("com.murmel.app"),
            fs::path("/tmp/com.murmel.app-" + std::to_string(::geteuid())));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(UnixSingleInstance::default_folder("com.murmel.app"),
            fs::path("/tmp/com.murmel.app-" + std::to_string(::geteuid())));
  // Restores the caller's value; if it was unset, the unsetenv above already restored that.
  if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
