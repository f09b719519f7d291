// The log file on real files: rotation at the size limit, appending, whole
// lines under concurrency, and a file removed or replaced under the sink.
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "util/log_file_sink.h"

namespace {

namespace fs = std::filesystem;
using murmel::log::LogFileSink;

// Each test gets its own folder, named after the process id and the test name, so parallel runs of
// the test binary do not share files.
class LogFileSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("murmel-logsink-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "murmel.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Every test writes through a real spdlog logger at trace level, so the lines carry the full
  // prefix that kFrame counts.
  std::shared_ptr<spdlog::logger> logger_for(std::uint64_t max_bytes = murmel::log::kMaxLogFileBytes) {
    auto sink = LogFileSink::open(path_, max_bytes);
    EXPECT_TRUE(sink.ok());
    auto logger = std::make_shared<spdlog::logger>("murmel_lib", *sink);
    logger->set_level(spdlog::level::trace);
    return logger;
  }

  fs::path dir_;
  fs::path path_;
};

// "[YYYY-MM-DD][HH:MM:SS][murmel_lib][INFO] " is 41 bytes, the line break 1.
constexpr std::size_t kFrame = 42;

TEST_F(LogFileSinkTest, LineFormatAndAppendToExistingFile) {
  std::ofstream(path_) << "earlier line\n";
  auto logger = logger_for();
  logger->warn("hello {}", 1);
  const auto text = read(path_);
  ASSERT_TRUE(text.starts_with("earlier line\n")) << text;
  // 13 skips "earlier line\n", leaving only the new record.
  const std::string line = text.substr(13);
  // "hello 1" is 7 bytes, so the record is 42 + 7 = 49 bytes.
  ASSERT_EQ(line.size(), kFrame + 7) << line;
  EXPECT_EQ(line[0], '[');
  EXPECT_EQ(line[5], '-');
  EXPECT_EQ(line[11], ']');
  EXPECT_EQ(line.substr(12, 1), "[");
  // Index 15 is the first ':' of the time: '[' sits at 12 and the hour at 13 and 14.
  EXPECT_EQ(line[14 + 1], ':');
  EXPECT_TRUE(line.ends_with("][murmel_lib][WARN] hello 1\n")) << line;
}

TEST_F(LogFileSinkTest, RecordThatWouldPassTheLimitStartsANewFile) {
  // 499,990 bytes plus the 47-byte record make 500,037, over the 500,000 that the exact-fit test
  // below shows the default limit allows.
  std::ofstream(path_) << std::string(499'990, 'x');
  auto logger = logger_for();
  logger->info("short");  // 47 bytes would make 500,037
  const auto text = read(path_);
  EXPECT_EQ(text.size(), kFrame + 5) << "the old content must be gone";
  EXPECT_TRUE(text.ends_with("[INFO] short\n"));
}

TEST_F(LogFileSinkTest, LineThatFitsExactlyIsAppended) {
  // 500,000 − 42 − 3 = 499,955 bytes; the 45-byte "abc" record brings the file to exactly 500,000,
  // so a record may reach the limit but not pass it.
  std::ofstream(path_) << std::string(500'000 - kFrame - 3, 'x');
  auto logger = logger_for();
  logger->info("abc");
  EXPECT_EQ(fs::file_size(path_), 500'000u);
  logger->info("d");
  // The 43-byte "d" record would pass the limit, so the file restarts holding that record alone.
  EXPECT_EQ(fs::file_size(path_), kFrame + 1);
}

TEST_F(LogFileSinkTest, OversizeRecordGoesWholeIntoAFreshFile) {
  // With a 1,000-byte limit, a 5,042-byte record is still written whole rather than split or
  // dropped.
  auto logger = logger_for(1000);
  logger->info("{}", std::string(5000, 'z'));
  EXPECT_EQ(fs::file_size(path_), kFrame + 5000);
  // 5,042 + 3,042 passes the limit, so the second record replaces the file and no 'z' remains.
  logger->info("{}", std::string(3000, 'q'));
  const auto text = read(path_);
  EXPECT_EQ(text.size(), kFrame + 3000);
  EXPECT_EQ(text.find('z'), std::string::npos);
}

TEST_F(LogFileSinkTest, EightThreadsWriteWholeLines) {
  auto logger = logger_for(1'000'000'000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // 8 threads times 10,000 records make 80,000 lines; each record ends in 40 copies of its
      // thread's own letter.
      for (int i = 0; i < 10'000; ++i) logger->info("thread {} line {:05} {}", t, i, std::string(40, 'a' + t));
    });
  for (auto& th : threads) th.join();
  std::ifstream in(path_);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    const auto pos = line.find("[INFO] thread ");
    ASSERT_NE(pos, std::string::npos) << line;
    // "[INFO] thread " is 14 characters, so the thread digit follows it; a line whose tail letters
    // do not match that digit was mixed with another thread's write.
    const char t = line[pos + 14];
    ASSERT_TRUE(line.ends_with(" " + std::string(40, static_cast<char>('a' + (t - '0'))))) << line;
  }
  EXPECT_EQ(count, 80'000);
}

TEST_F(LogFileSinkTest, FileRemovedOrReplacedUnderTheSinkIsFollowed) {
  auto logger = logger_for();
  logger->info("first");
  // Removing the file means "first" can only reappear if the sink kept writing to the old,
  // unlinked file.
  fs::remove(path_);
  // The sink looks at the path at most every 100 ms: keep logging until the
  // file is back, with a bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(path_) && std::chrono::steady_clock::now() < deadline) {
    logger->info("again");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(path_));
  EXPECT_EQ(read(path_).find("first"), std::string::npos);

  // Replaced by another process's fresh file: our lines go into the new one.
  fs::rename(path_, dir_ / "old.log");
  std::ofstream(path_) << "other process\n";
  const auto deadline2 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read(path_).find("after") == std::string::npos && std::chrono::steady_clock::now() < deadline2) {
    logger->info("after");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(read(path_).starts_with("other process\n"));
  EXPECT_NE(read(path_).find("[INFO] after"), std::string::npos);
}

TEST_F(LogFileSinkTest, UnopenableFileIsAnError) {
  // The parent folder "missing" does not exist, so opening must fail, and the message must name
  // the path.
  auto sink = LogFileSink::open(dir_ / "missing" / "murmel.log");
  ASSERT_FALSE(sink.ok());
  EXPECT_NE(sink.error().find("missing"), std::string::npos);
}

}  // namespace
