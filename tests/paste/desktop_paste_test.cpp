// Pastes as a user meets them: under a private Xvfb, into a GTK text view
// running in a process of its own, through the XTest simulator and our own
// clipboard owner; the clipboard read back afterwards with xclip.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../keyhook/xvfb_server.h"
#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/paste/text_paster.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "platform/linux/x11_clipboard_owner.h"
#include "platform/linux/xtest_input_simulator.h"
#include "settings/settings_store.h"

// The current process environment, copied into the spawned target with DISPLAY replaced.
extern char** environ;

namespace fs = std::filesystem;
using murmel::settings::AppSettings;
using murmel::settings::ClipboardHandling;
using murmel::settings::PasteMethod;

namespace {

// Accented letters, a dash and a check mark, so a simulator limited to keys on the current layout
// would lose characters.
const std::string kDictated = "olá, coração: pressão arterial 12/8 — ok ✓";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs a shell command and returns everything it printed on stdout. If popen fails the result is
// empty.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Waits (real time, bounded) until the file holds `expected`; returns what it held last.
std::string wait_for_content(const fs::path& path, const std::string& expected,
                             std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    last = read_file(path);
    if (last == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return last;
}

// The spawned process writes what its text view holds into out_, and writes "ready" into out_ plus
// ".ready" once it can take input.
class TargetApplication {
 public:
  TargetApplication(const std::string& display, fs::path out) : out_(std::move(out)) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      // Any inherited DISPLAY is dropped, so the child joins the private Xvfb and not the host's
      // display.
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_text.emplace_back(*e);
    }
    env_text.push_back("DISPLAY=" + display);
    env_text.push_back("NO_AT_BRIDGE=1");
    env_text.push_back("GDK_BACKEND=x11");
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = PASTE_TARGET, out_arg = out_.string();
    char* argv[] = {program.data(), out_arg.data(), nullptr};
    // posix_spawn does not search PATH, so PASTE_TARGET must name the program's path. On failure
    // pid_ is set to -1, which makes wait_ready false and skips the kill.
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) pid_ = -1;
  }
  // SIGTERM then waitpid, so no child or zombie outlives the test.
  ~TargetApplication() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Polls the ready file for up to the default 20 s.
  bool wait_ready() const { return pid_ > 0 && wait_for_content(fs::path(out_.string() + ".ready"), "ready") == "ready"; }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

class DesktopPasteTest : public ::testing::Test {
 protected:
  // Each step asserts and stops SetUp early. The target window must be up and ready before any
  // keystrokes are simulated, or they would go nowhere.
  void SetUp() override {
    ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
    store_ = murmel::platform::JsonFileStore::open(paths_.root() / "settings_store.json");
    clipboard_ = murmel::platform::linux_impl::make_x11_clipboard_owner({xvfb_.display()});
    ASSERT_TRUE(clipboard_->available());
    murmel::platform::linux_impl::XTestOptions options;
    options.display = xvfb_.display();
    // The getenv hook answers nullptr for every name, so the simulator's choices never depend on
    // the environment of the machine running the tests.
    options.getenv = [](const char*) -> const char* { return nullptr; };
    auto simulator = murmel::platform::linux_impl::make_xtest_input_simulator(options);
    ASSERT_TRUE(simulator->available().ok()) << simulator->available().error();
    state_.manage(std::make_shared<murmel::pipeline::paste::InputSimulatorState>(simulator));
    target_ = std::make_unique<TargetApplication>(xvfb_.display(), paths_.root() / "typed.txt");
    ASSERT_TRUE(target_->wait_ready()) << "the target window never got the focus";
  }
  void set_other_applications_clipboard(const std::string& text) {
    const fs::path file = paths_.root() / "before.txt";
    std::ofstream(file) << text;
    // xclip stays in the background serving its text until someone else owns the clipboard.
    ASSERT_EQ(std::system(("DISPLAY=" + xvfb_.display() + " xclip -selection clipboard -i < " + file.string() +
                           " >/dev/null 2>&1").c_str()),
              0);
    // Confirms another program owns the clipboard with this text before the paste starts.
    ASSERT_EQ(xclip_out(), text);
  }
  // The timeout keeps a hung clipboard read from hanging the test.
  std::string xclip_out() {
    return run("DISPLAY=" + xvfb_.display() + " timeout 10 xclip -selection clipboard -o 2>/dev/null");
  }
  // Settings are changed before a fresh TextPaster is built for each paste.
  murmel::util::Status paste(const std::string& text, const std::function<void(AppSettings&)>& change) {
    murmel::settings::update_settings(*store_, change);
    murmel::pipeline::paste::TextPaster paster(state_, store_, clipboard_);
    return paster.paste(text);
  }
  fs::path typed() const { return paths_.root() / "typed.txt"; }

  tobrin_keys::testing_x11::XvfbServer xvfb_;
  murmel::platform::fake::TempPaths paths_;
  std::shared_ptr<murmel::platform::Store> store_;
  std::shared_ptr<murmel::platform::Clipboard> clipboard_;
  murmel::platform::AppState state_;
  std::unique_ptr<TargetApplication> target_;
};

TEST_F(DesktopPasteTest, CtrlVDeliversTheTextAndGivesThePreviousClipboardBack) {
  set_other_applications_clipboard("texto anterior");
  auto pasted = paste(kDictated, [](AppSettings& s) {
    s.paste_method = PasteMethod::CtrlV;
    s.clipboard_handling = ClipboardHandling::DontModify;
  });
  ASSERT_TRUE(pasted.ok()) << pasted.error();
  EXPECT_EQ(wait_for_content(typed(), kDictated), kDictated);
  // With DontModify, the Ctrl+V paste goes through the clipboard and then hands the earlier
  // owner's text back.
  EXPECT_EQ(xclip_out(), "texto anterior");
}

TEST_F(DesktopPasteTest, DirectTypingDeliversEveryCharacterWhateverTheLayout) {
  auto pasted = paste(kDictated + "\nlinha\tdois", [](AppSettings& s) {
    s.paste_method = PasteMethod::Direct;
    s.clipboard_handling = ClipboardHandling::CopyToClipboard;
    s.append_trailing_space = true;
  });
  ASSERT_TRUE(pasted.ok()) << pasted.error();
  // append_trailing_space adds one space after the newline and the tab, which must arrive as
  // typed.
  const std::string expected = kDictated + "\nlinha\tdois ";
  EXPECT_EQ(wait_for_content(typed(), expected), expected);
  EXPECT_EQ(xclip_out(), expected) << "copy_to_clipboard keeps the text";
}

// Repeated lines until the text passes 1,000,000 bytes. The wait allows 60 s for it to arrive.
TEST_F(DesktopPasteTest, AMegabyteTextPastesWhole) {
  std::string big;
  while (big.size() < 1'000'000) big += "pressão arterial 12/8, frequência cardíaca 72 — sem alterações ✓\n";
  auto pasted = paste(big, [](AppSettings& s) {
    s.paste_method = PasteMethod::CtrlV;
    s.clipboard_handling = ClipboardHandling::CopyToClipboard;
  });
  ASSERT_TRUE(pasted.ok()) << pasted.error();
  const std::string arrived = wait_for_content(typed(), big, std::chrono::seconds(60));
  EXPECT_EQ(arrived.size(), big.size());
  // EXPECT_TRUE on equality avoids printing megabyte strings when the check fails.
  EXPECT_TRUE(arrived == big);
  EXPECT_TRUE(xclip_out() == big);
}

}  // namespace
