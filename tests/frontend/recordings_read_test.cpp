// The pages read recordings by plain file name from the recordings folder only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fake/temp_paths.h"
#include "platform/recordings_read.h"

namespace murmel::platform {
namespace {

namespace fs = std::filesystem;

// The fixture holds one real recording inside the recordings folder and a symlink named like a
// recording that points outside it. It also has a subfolder, and a non-recording file one level up
// in the app data folder.
struct RecordingsFolder : ::testing::Test {
  void SetUp() override {
    folder = *paths.app_data_dir() / "recordings";
    fs::create_directories(folder);
    // The explicit length of 12 keeps the embedded NUL bytes; the plain C-string constructor would
    // stop at the first one.
    std::ofstream(folder / "murmel-1700000000.wav", std::ios::binary) << std::string("RIFF\0\0\0\0WAVE", 12);
    std::ofstream(*paths.app_data_dir() / "secret.txt") << "not a recording";
    fs::create_symlink(*paths.app_data_dir() / "secret.txt", folder / "link.wav");
    fs::create_directories(folder / "sub");
  }
  fake::TempPaths paths;
  fs::path folder;
};

TEST_F(RecordingsFolder, APlainNameInsideTheFolderIsRead) {
  auto bytes = read_recording(folder, "murmel-1700000000.wav");
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, std::string("RIFF\0\0\0\0WAVE", 12));
}

// Every request below must fail. That covers parent references raw and escaped, separators of
// either kind, the empty and dot names, and absolute paths, even the one naming the real
// recording. It also covers the symlink, the subfolder, a missing name and a system path.
TEST_F(RecordingsFolder, AnythingElseIsRefused) {
  const std::string data = paths.app_data_dir()->string();
  for (const std::string& request :
       {std::string(".."), std::string("%2e%2e"), std::string("%2e%2e%2fsecret.txt"), std::string("a/b"),
        std::string("a\\b"), std::string(""), std::string("."), std::string("../secret.txt"),
        std::string("..\\secret.txt"), data + "/secret.txt", (folder / "../secret.txt").string(),
        (folder / "murmel-1700000000.wav").string(), (folder / "sub/murmel-1700000000.wav").string(), std::string("link.wav"), std::string("sub"),
        std::string("missing.wav"), std::string("/etc/passwd")}) {
    SCOPED_TRACE(request);
    auto bytes = read_recording(folder, request);
    EXPECT_FALSE(bytes.ok());
  }
}

// is_plain_file_name on its own: a name that merely starts with two dots is plain. Separators, a
// colon, a newline, a lone dot or two dots, the escaped form and the empty name are not.
TEST(PlainFileNames, Table) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"murmel-1.wav", true}, {"a b.wav", true}, {"..x.wav", true}, {"..", false}, {".", false},
               {"%2e%2e", false},      {"a/b", false},    {"a\\b", false},   {"c:x", false}, {"", false},
               {"a\nb", false}};
  for (const auto& c : cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace murmel::platform
