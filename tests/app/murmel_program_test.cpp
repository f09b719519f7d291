// The real `murmel` binary: flags, portable mode and second launches, driven
// from outside with private HOME and XDG folders.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "murmel_process.h"

namespace {

namespace fs = std::filesystem;
using murmel::test_app::eventually;
using murmel::test_app::murmel_binary;
using murmel::test_app::MurmelProcess;
using murmel::test_app::read_file;
using murmel::test_app::UserFolders;
using namespace std::chrono_literals;

// Generous, because a sanitizer build on a loaded machine starts slowly.
constexpr auto kExit = std::chrono::seconds(120);
// The log line that marks the end of the program's set-up.
constexpr const char* kReady = "Core initialised";

std::unique_ptr<MurmelProcess> start(const UserFolders& user, std::vector<std::string> args = {},
                                     fs::path binary = murmel_binary()) {
  // Every launch takes its environment from the folders, so launches sharing one UserFolders also
  // share the runtime folder and its socket.
  return std::make_unique<MurmelProcess>(MurmelProcess::Options{std::move(binary), std::move(args), user.environment()});
}

// Started and past its set-up, listening for later launches.
std::unique_ptr<MurmelProcess> start_first(const UserFolders& user) {
  auto first = start(user);
  // Stopping early when the process ends keeps a failed start from waiting out the full 120
  // seconds; the check after it tells the two outcomes apart.
  EXPECT_TRUE(eventually([&] { return read_file(user.log_file()).find(kReady) != std::string::npos || !first->running(); }))
      << first->err();
  EXPECT_TRUE(first->running()) << first->err();
  return first;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character past each match, so overlaps count: "aa" occurs twice in
  // "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MurmelProgram, FlagsThatEndTheLaunchLeaveNoTrace) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected on standard output
    const char* err;  // expected on standard error
  };
  // Status 0 means help was shown on standard output; status 2 means a usage error, with the usage
  // text on standard error.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: murmel [OPTIONS]", ""},
      {{"-h"}, 0, "--toggle-transcription", ""},
      {{"--version"}, 2, "", "Usage: murmel [OPTIONS]"},
      {{"-V"}, 2, "", "Usage: murmel [OPTIONS]"},
      {{"--debug", "--debug"}, 2, "", "Usage: murmel [OPTIONS]"},
      {{"--no-tray=1"}, 2, "", "Usage: murmel [OPTIONS]"},
      {{"--Debug"}, 2, "", "Usage: murmel [OPTIONS]"},
      {{"notes.txt"}, 2, "", "Usage: murmel [OPTIONS]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Fresh folders for each case, so an empty files() shows that this launch created no log,
    // settings or socket.
    UserFolders user;
    auto launch = start(user, c.args);
    ASSERT_EQ(launch->wait(kExit), c.status) << launch->err();
    EXPECT_NE(launch->out().find(c.out), std::string::npos) << launch->out();
    EXPECT_NE(launch->err().find(c.err), std::string::npos) << launch->err();
    if (c.status == 2) {
      EXPECT_EQ(launch->out(), "");
    }
    EXPECT_TRUE(user.files().empty()) << ::testing::PrintToString(user.files());
  }
}

TEST(MurmelProgram, LogFolderThatCannotBeCreatedEndsTheStart) {
  UserFolders user;
  // A regular file where the data folder belongs makes creating the log folder fail.
  std::ofstream(user.root() / "data" / "com.murmel.app") << "a file where the data folder goes";
  auto launch = start(user);
  ASSERT_EQ(launch->wait(kExit), 1);
  EXPECT_NE(launch->err().find("error while building the application: cannot create the log folder"),
            std::string::npos)
      << launch->err();
  // No runtime folder exists, so the start ended before any socket set-up.
  EXPECT_FALSE(fs::exists(user.runtime_dir() / "com.murmel.app"));
}

TEST(MurmelProgram, HelpWhileAnInstanceRunsReachesNothing) {
  UserFolders user;
  auto first = start_first(user);
  // --help together with another flag still only prints help and exits 0.
  auto help = start(user, {"--help", "--cancel"});
  ASSERT_EQ(help->wait(kExit), 0);
  // A second launch that is handed over shows up in the log; this one must not.
  auto probe = start(user, {"--cancel"});
  ASSERT_EQ(probe->wait(kExit), 0) << probe->err();
  // Waits until the probe's line has arrived, so the count below is not taken too early.
  ASSERT_TRUE(eventually([&] { return read_file(user.log_file()).find("Second launch with") != std::string::npos; }));
  EXPECT_EQ(count(read_file(user.log_file()), "Second launch with"), 1u);
}

TEST(MurmelProgram, LaterLaunchReachesTheFirstAndEnds) {
  UserFolders user;
  auto first = start_first(user);
  auto second = start(user, {"--cancel"});
  ASSERT_EQ(second->wait(kExit), 0) << second->err();
  EXPECT_TRUE(eventually([&] {
    const auto log = read_file(user.log_file());
    // "1 argument(s)" is the "--cancel" the second launch passed on.
    return log.find("[murmel_lib::signal_handle][DEBUG] Second launch with 1 argument(s)") != std::string::npos &&
           log.find("Operation cancellation completed - returned to idle state") != std::string::npos;
  })) << read_file(user.log_file());
  // A press of the toggle shortcut: with no microphone here the dictation
  // cannot start, and the coordinator stays idle.
  auto toggle = start(user, {"--toggle-transcription"});
  ASSERT_EQ(toggle->wait(kExit), 0);
  EXPECT_TRUE(eventually([&] {
    return read_file(user.log_file()).find("Start for 'transcribe' did not begin recording; staying idle") !=
           std::string::npos;
  })) << read_file(user.log_file());
  // The toggle must reach a coordinator that is already initialised.
  EXPECT_EQ(read_file(user.log_file()).find("TranscriptionCoordinator not initialized"), std::string::npos);
  EXPECT_TRUE(first->running());
}

TEST(MurmelProgram, AfterAKilledFirstInstanceTheNextLaunchTakesOver) {
  UserFolders user;
  auto first = start_first(user);
  // SIGKILL gives no chance to clean up, so the socket file stays behind.
  first->kill(SIGKILL);
  ASSERT_TRUE(first->wait(kExit));
  ASSERT_TRUE(fs::exists(user.runtime_dir() / "com.murmel.app" / "instance.sock"));  // left behind

  // Removing the log keeps the killed instance's ready line from satisfying start_first for the
  // next one.
  fs::remove(user.log_file());
  // The stale socket must not be treated as a live first instance; this launch must take over and
  // serve later launches.
  auto next = start_first(user);
  auto later = start(user, {"--cancel"});
  ASSERT_EQ(later->wait(kExit), 0) << later->err();
  EXPECT_TRUE(eventually([&] { return read_file(user.log_file()).find("Second launch with") != std::string::npos; }));
  EXPECT_TRUE(next->running());
}

TEST(MurmelProgram, DebugFlagLetsTraceRecordsIntoTheFile) {
  for (bool debug : {false, true}) {
    UserFolders user;
    auto first = debug ? start(user, {"--debug"}) : start(user);
    ASSERT_TRUE(eventually([&] { return read_file(user.log_file()).find(kReady) != std::string::npos; }));
    const auto log = read_file(user.log_file());
    EXPECT_EQ(log.find("[murmel_lib][TRACE] File log level 5") != std::string::npos, debug) << log;
    // Without --debug, no TRACE record at all may reach the file.
    EXPECT_EQ(log.find("[TRACE]") != std::string::npos, debug) << log;
  }
}

TEST(MurmelProgram, TerminationEndsInOrder) {
  UserFolders user;
  auto first = start_first(user);
  first->kill(SIGTERM);
  ASSERT_EQ(first->wait(kExit), 0) << first->err();
  // SIGTERM leads to a clean exit with status 0 that removes the socket and leaves the settings
  // saved.
  EXPECT_FALSE(fs::exists(user.runtime_dir() / "com.murmel.app" / "instance.sock"));
  EXPECT_TRUE(fs::exists(user.root() / "data" / "com.murmel.app" / "settings_store.json"));
}

TEST(MurmelProgram, TwoStartedAtOnceGiveOneFirstInstance) {
  UserFolders user;
  auto a = start(user);
  auto b = start(user);
  // One of them hands itself to the other and ends with 0; the other runs on.
  ASSERT_TRUE(eventually([&] { return !a->running() || !b->running(); }, 60s));
  // The test already saw one of them stop, so whichever still runs is kept; the other is the one
  // that ended.
  auto& ended = a->running() ? b : a;
  auto& kept = a->running() ? a : b;
  // ended was reaped inside running(), so wait(0ms) returns its cached status.
  EXPECT_EQ(ended->wait(0ms), 0) << ended->err();
  EXPECT_TRUE(kept->running());
  // The ended launch had no arguments to pass on.
  EXPECT_TRUE(eventually([&] { return read_file(user.log_file()).find("Second launch with 0 argument(s)") != std::string::npos; }));
}

// A raw client on the socket, sending what it likes.
void send_raw(const fs::path& socket_path, const std::string& bytes) {
  // SOCK_STREAM matches the socket the instance listens on; the fd is closed after sending
  // whatever it could.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts a path that is too long to fit sun_path.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a dropped connection into an error return instead of a SIGPIPE that would
    // end the test.
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the instance dropped us
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// A 4-byte big-endian length prefix, then the body; claimed need not match the body, e.g. 8 gives
// the bytes 00 00 00 08.
std::string framed(const std::string& body, std::uint32_t claimed) {
  std::string out;
  out.push_back(static_cast<char>(claimed >> 24));
  out.push_back(static_cast<char>(claimed >> 16));
  out.push_back(static_cast<char>(claimed >> 8));
  out.push_back(static_cast<char>(claimed));
  return out + body;
}

TEST(MurmelProgram, OversizeOrMalformedMessagesLeaveTheFirstRunning) {
  UserFolders user;
  auto first = start_first(user);
  const auto socket_path = user.runtime_dir() / "com.murmel.app" / "instance.sock";
  // 10 << 20 is 10,485,760 bytes, and the prefix claims all of it.
  send_raw(socket_path, framed(std::string(10 << 20, 'x'), 10u << 20));
  send_raw(socket_path, framed("not json", 8));
  // 22 is the exact body length: valid JSON, but args holds a number.
  send_raw(socket_path, framed(R"({"args":[1],"cwd":"/"})", 22));
  // No prefix at all, so the first four bytes of the request are taken as a length.
  send_raw(socket_path, "GET / HTTP/1.0\r\n\r\n");
  // Each of the four messages must be logged as dropped, not crash the instance.
  EXPECT_TRUE(eventually([&] { return count(read_file(user.log_file()), "Dropped a second-launch message") >= 4; }))
      << read_file(user.log_file());
  EXPECT_TRUE(first->running());
  // After the bad messages, a proper second launch is still handed over.
  auto later = start(user, {"--cancel"});
  ASSERT_EQ(later->wait(kExit), 0) << later->err();
  EXPECT_TRUE(eventually([&] { return read_file(user.log_file()).find("Second launch with 1") != std::string::npos; }));
}

TEST(MurmelProgram, UnsafeSocketFolderMeansNoSecondLaunchHandling) {
  UserFolders user;
  const auto folder = user.runtime_dir() / "com.murmel.app";
  fs::create_directory(folder);
  // A folder writable by everyone (0777) must make the first instance skip the socket, yet still
  // start.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  auto first = start_first(user);
  EXPECT_NE(read_file(user.log_file()).find("Starting without second-launch handling"), std::string::npos);
  EXPECT_NE(read_file(user.log_file()).find("open to other users"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "instance.sock"));
}

// Portable mode: the binary copied (not linked) beside a marker.
class PortableProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = user_.root() / "install";
    fs::create_directories(install_);
    // A copy, not a link, so the binary's own folder is install_, where the marker is looked for.
    fs::copy_file(murmel_binary(), install_ / "murmel");
    // The tray's pictures and the sounds are found beside the binary.
    fs::create_directory_symlink(murmel_binary().parent_path() / "resources", install_ / "resources");
  }
  fs::path log_in_data() const { return install_ / "Data" / "logs" / "murmel.log"; }

  UserFolders user_;
  fs::path install_;
};

TEST_F(PortableProgram, AnyMarkerSelectsDataBesideTheBinary) {
  for (const char* kind : {"file", "folder", "dangling link"}) {
    SCOPED_TRACE(kind);
    // Each kind starts clean, without the previous kind's marker or Data folder.
    fs::remove_all(install_ / "portable");
    fs::remove_all(install_ / "Data");
    if (std::string(kind) == "file") std::ofstream(install_ / "portable");
    if (std::string(kind) == "folder") fs::create_directory(install_ / "portable");
    // The link points at a path that does not exist; the marker only has to be present.
    if (std::string(kind) == "dangling link") fs::create_symlink(install_ / "nowhere", install_ / "portable");
    auto launch = start(user_, {}, install_ / "murmel");
    ASSERT_TRUE(eventually([&] { return read_file(log_in_data()).find(kReady) != std::string::npos || !launch->running(); }))
        << launch->err();
    EXPECT_TRUE(launch->running()) << launch->err();
    EXPECT_NE(launch->err().find("[portable] data dir: " + (install_ / "Data").string() + "\n"), std::string::npos)
        << launch->err();
    // Either file shows that data was written beside the binary.
    EXPECT_TRUE(fs::exists(install_ / "Data" / "settings_store.json") ||
                eventually([&] { return fs::exists(install_ / "Data" / "history.db"); }));
    // In portable mode nothing goes to the XDG log.
    EXPECT_FALSE(fs::exists(user_.log_file()));
  }
}

TEST_F(PortableProgram, DataThatIsAFileIsRefused) {
  std::ofstream(install_ / "portable");
  std::ofstream(install_ / "Data") << "not a folder";
  auto launch = start(user_, {}, install_ / "murmel");
  // With portable mode refused, the start is awaited through the XDG log.
  ASSERT_TRUE(eventually([&] { return read_file(user_.log_file()).find(kReady) != std::string::npos || !launch->running(); }))
      << launch->err();
  EXPECT_NE(launch->err().find("[portable] not using " + (install_ / "Data").string()), std::string::npos);
  EXPECT_EQ(launch->err().find("[portable] data dir"), std::string::npos);
  // The file standing in Data's place is left unchanged.
  EXPECT_EQ(read_file(install_ / "Data"), "not a folder");
}

TEST_F(PortableProgram, ReadOnlyInstallFolderPrintsNoLine) {
  if (::getpwnam("nobody") == nullptr) GTEST_SKIP() << "no user nobody";
  std::ofstream(install_ / "portable");
  const passwd* nobody = ::getpwnam("nobody");
  // The folders go to nobody so the program started as nobody can write them.
  user_.give_to(nobody->pw_uid, nobody->pw_gid);
  ::chown(install_.c_str(), 0, 0);
  // install_ gets owner root and mode 0755, so nobody cannot create Data beside the binary.
  fs::permissions(install_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  MurmelProcess launch({install_ / "murmel", {}, user_.environment(), true});
  ASSERT_TRUE(eventually([&] { return read_file(user_.log_file()).find(kReady) != std::string::npos || !launch.running(); }))
      << launch.err();
  // Portable mode must be dropped without any "[portable]" line, and without a Data folder being
  // created.
  EXPECT_EQ(launch.err().find("[portable]"), std::string::npos) << launch.err();
  EXPECT_FALSE(fs::exists(install_ / "Data"));
}

}  // namespace
