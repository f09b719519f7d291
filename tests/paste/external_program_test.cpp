// The external paste program run through /bin/sh scripts: exact failure
// texts, the text as one verbatim argument, and the limits that keep a
// misbehaving program from hanging the main thread.
#include "pipeline/paste/external_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fake/temp_paths.h"

using murmel::pipeline::paste::ExternalProgramLimits;
using murmel::pipeline::paste::run_external_program;
namespace fs = std::filesystem;

namespace {

// Each test writes its own small /bin/sh scripts into a temporary root.
class ExternalProgramTest : public ::testing::Test {
 protected:
  std::string script(const std::string& name, const std::string& body) {
    const fs::path path = paths_.root() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // owner_all makes the script executable by the test user.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  murmel::platform::fake::TempPaths paths_;
};

// Outputs are trimmed of surrounding whitespace and newlines, and an invalid byte on stderr
// becomes the Unicode replacement character. A script that kills itself is reported by signal
// number instead of exit code.
TEST_F(ExternalProgramTest, FailureTextCarriesExitCodeAndTrimmedOutputs) {
  struct Case {
    std::string body;
    std::string expected_tail;
  } cases[] = {
      {"printf 'oops\\n' >&2; exit 2", "failed with exit code 2. stderr: oops, stdout: "},
      {"printf '  dito \\n\\n'; printf '\\377ok' >&2; exit 7", "failed with exit code 7. stderr: \xEF\xBF\xBDok, stdout: dito"},
      {"kill -9 $$", "was ended by signal 9. stderr: , stdout: "},
  };
  // The counter gives every script its own file name.
  int n = 0;
  for (const auto& c : cases) {
    const auto path = script("s" + std::to_string(n++) + ".sh", c.body);
    auto result = run_external_program(path, "texto");
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error(), "External script '" + path + "' " + c.expected_tail);
  }
  EXPECT_TRUE(run_external_program(script("ok.sh", "exit 0"), "texto").ok());
}

TEST_F(ExternalProgramTest, TheTextArrivesAsOneVerbatimArgumentWithNothingOnStandardInput) {
  const fs::path out = paths_.root() / "arg";
  const fs::path marker = paths_.root() / "x";
  const auto path = script("echo.sh", "printf '%s|%s' \"$#\" \"$1\" > '" + out.string() +
                                          "'; cat > '" + (paths_.root() / "stdin").string() + "'");
  // Command substitution, quotes, a semicolon and backticks: if any shell interpreted the text,
  // the marker file would appear or the argument count would not be 1.
  const std::string text = "$(touch " + marker.string() + ") \"a b\" ; `id` olá\n";
  ASSERT_TRUE(run_external_program(path, text).ok());
  EXPECT_EQ(read(out), "1|" + text);
  EXPECT_FALSE(fs::exists(marker));
  // cat copies whatever stdin gives, and an empty file shows nothing was sent on it.
  EXPECT_EQ(read(paths_.root() / "stdin"), "");
}

TEST_F(ExternalProgramTest, StartFailuresNameThePathAndTheReason) {
  auto missing = run_external_program((paths_.root() / "missing").string(), "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "Failed to execute external script '" + (paths_.root() / "missing").string() + "': No such file or directory");

  const auto path = script("long.sh", "exit 0");
  // 300 KiB as a single argument is over Linux's limit for one argument string, so exec fails with
  // E2BIG.
  auto too_long = run_external_program(path, std::string(300 * 1024, 'a'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "Failed to execute external script '" + path + "': Argument list too long");

  // An argument cannot hold a NUL byte, so such text is refused with its own message instead of
  // being cut short.
  auto nul = run_external_program(path, std::string("a\0b", 3));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "Failed to execute external script '" + path + "': the text contained a null byte");
}

// The script writes 1 MiB to each stream before exiting. The runner must keep reading both pipes
// so the script never blocks on a full one, while keeping only part of each.
TEST_F(ExternalProgramTest, LargeOutputIsDrainedAndCapped) {
  const auto path = script("big.sh", "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o; exit 1");
  auto result = run_external_program(path, "x");
  ASSERT_FALSE(result.ok());
  const std::string& error = result.error();
  const auto stderr_at = error.find("stderr: ");
  const auto stdout_at = error.find(", stdout: ");
  ASSERT_NE(stdout_at, std::string::npos);
  // Between "stderr: " (8 characters) and ", stdout: " lie exactly 65536 bytes of stderr.
  EXPECT_EQ(stdout_at - (stderr_at + 8), 64u * 1024);
  // Everything after ", stdout: " (10 characters) is also exactly 65536 bytes.
  EXPECT_EQ(error.size() - (stdout_at + 10), 64u * 1024);
}

// Counts the process as gone when its /proc stat entry is missing or shows state Z.
bool process_gone(pid_t pid) {
  // Killed: no such process, or a zombie waiting for its new parent.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may itself contain ')', so the last one is searched. The state
  // letter sits two characters after it.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(ExternalProgramTest, AProgramPastTheLimitIsKilledWithItsProcessGroup) {
  const fs::path pid_file = paths_.root() / "child.pid";
  // The background sleep shares the script's process group, so killing only the script would leave
  // it running.
  const auto path = script("slow.sh", "sleep 60 & echo $! > '" + pid_file.string() + "'; wait");
  ExternalProgramLimits limits;
  limits.time_limit = std::chrono::milliseconds(300);
  auto result = run_external_program(path, "x", limits);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Failed to execute external script '" + path + "': timed out after 300ms, its process group was killed");
  const pid_t child = std::stoi(read(pid_file));
  bool gone = false;
  // Polls up to 500 times 10 ms, so 5 s, for the kill to take effect.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = process_gone(child);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the background sleep was not killed";
}

// The background sleep inherits the output pipe and keeps it open after the script exits. The call
// must still return once the script itself has finished.
TEST_F(ExternalProgramTest, ABackgroundChildHoldingTheOutputDoesNotKeepTheCallerWaiting) {
  const fs::path pid_file = paths_.root() / "child.pid";
  const auto path = script("detach.sh", "sleep 60 & echo $! > '" + pid_file.string() + "'; echo done; exit 0");
  ExternalProgramLimits limits;
  limits.time_limit = std::chrono::seconds(30);
  // Well under the 30 s limit, so a pass shows the runner did not wait for the pipe to close.
  auto result = run_external_program(path, "x", limits);
  EXPECT_TRUE(result.ok()) << result.error();
  ::kill(std::stoi(read(pid_file)), SIGKILL);
}

}  // namespace
