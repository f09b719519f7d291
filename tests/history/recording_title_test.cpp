// Titles follow the local time zone's rules and are English whatever the
// process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "history/recording_title.h"
#include "history_fixture.h"

namespace murmel::history::testing {
namespace {

struct TitleCase {
  const char* tz;
  std::int64_t timestamp;
  const char* title;
};

// Unix seconds of 2026-01-01 00:00:00 UTC.
constexpr std::int64_t k2026 = 1'767'225'600;

const TitleCase kCases[] = {
    {"UTC0", k2026 + 5 * 60, "January  1, 2026 - 12:05AM"},
    {"UTC0", k2026 + 12 * 3600 + 30 * 60, "January  1, 2026 - 12:30PM"},
    {"UTC0", k2026 + 9 * 3600 + 59 * 60, "January  1, 2026 -  9:59AM"},
    // 2025-03-06 00:07 UTC is 21:07 on 5 March in Brasília (UTC-3).
    {"<-03>3", 1'741'219'620, "March  5, 2025 -  9:07PM"},
    // Central Europe: winter UTC+1, summer UTC+2.
    {"CET-1CEST,M3.5.0,M10.5.0/3", k2026, "January  1, 2026 -  1:00AM"},
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1'782'864'000, "July  1, 2026 -  2:00AM"},  // 2026-07-01 00:00 UTC
    {"UTC0", 1'798'761'599, "December 31, 2026 - 11:59PM"},
    {"UTC0", 0, "January  1, 1970 - 12:00AM"},
    {"UTC0", std::numeric_limits<std::int64_t>::max(), "Recording 9223372036854775807"},
    {"UTC0", std::numeric_limits<std::int64_t>::min(), "Recording -9223372036854775808"},
};

void expect_titles() {
  for (const auto& c : kCases) {
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(format_recording_title(c.timestamp), c.title) << c.tz << " " << c.timestamp;
  }
}

TEST(RecordingTitle, FollowsTheTimeZoneRules) { expect_titles(); }

TEST(RecordingTitle, UnchangedUnderAPortugueseLocale) {
  // Only C locales are installed here: build pt_BR from the system's sources
  // once per build tree.
  const fs::path locales = fs::path(MURMEL_BINARY_DIR) / "tests" / "history" / "locales";
  // Named as the C library normalises "pt_BR.UTF-8".
  const fs::path built = locales / "pt_BR.utf8";
  if (!fs::exists(built / "LC_TIME")) {
    fs::create_directories(locales);
    const std::string build = "localedef -i pt_BR -f UTF-8 " + built.string() + " >/dev/null 2>&1";
    (void)std::system(build.c_str());  // warnings give a non-zero status too
    if (!fs::exists(built / "LC_TIME")) GTEST_SKIP() << "localedef cannot build pt_BR.UTF-8";
  }
  setenv("LOCPATH", locales.c_str(), 1);
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // What GTK's start-up does with LANG=pt_BR.UTF-8.
  ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr);

  char month[64];
  std::tm t{};
  t.tm_mon = 2;
  std::strftime(month, sizeof month, "%B", &t);
  EXPECT_STREQ(month, "março");  // the locale is really in effect
  expect_titles();

  unsetenv("LOCPATH");
  std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
}  // namespace murmel::history::testing
