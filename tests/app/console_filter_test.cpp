// The console filter from MURMEL_LOG values, checked on the lines that reach
// a console sink, and the file level's default.
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "util/log_console_sink.h"
#include "util/log_filter.h"

namespace {

using murmel::log::ConsoleFilter;
using murmel::log::ConsoleSink;
namespace lvl = spdlog::level;

// kLib falls under the targets "murmel_lib" and "murmel_lib::managers" used in the table, while
// kOther matches none of them, so each case shows what a directive does to its own target and what
// it leaves for the rest.
constexpr const char* kLib = "murmel_lib::managers::model";
constexpr const char* kOther = "sondrel::session";

// Which of trace..error reach the console, per target: "EWIDT" order of the
// letters error, warn, info, debug, trace; '-' for dropped.
std::string reaching(const ConsoleFilter& filter, const char* target) {
  // The sink writes to this temporary file's descriptor, so reading the file back gives exactly
  // the lines the filter let through.
  std::FILE* file = std::tmpfile();
  auto sink = std::make_shared<ConsoleSink>(filter, fileno(file));
  spdlog::logger logger(target, sink);
  // The logger itself passes every level, so only the sink's filter decides which lines are
  // written.
  logger.set_level(lvl::trace);
  logger.error("e");
  logger.warn("w");
  logger.info("i");
  logger.debug("d");
  logger.trace("t");
  // The sink's writes leave the file offset at the end; without the rewind fgets would read
  // nothing and every result would be "-----".
  std::rewind(file);
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file)) out += buffer;
  std::fclose(file);
  std::string seen = "-----";
  const char* letters = "EWIDT";
  // Each line is expected as "[LEVEL] message"; a match puts that level's letter in its slot, so
  // finding only the error and warn lines gives "EW---".
  const char* levels[] = {"[ERROR] e\n", "[WARN] w\n", "[INFO] i\n", "[DEBUG] d\n", "[TRACE] t\n"};
  for (int i = 0; i < 5; ++i)
    if (out.find(levels[i]) != std::string::npos) seen[i] = letters[i];
  return seen;
}

// value is the MURMEL_LOG text, with nullopt meaning unset; warned says whether the filter should
// report a rejected value.
struct Case {
  std::optional<std::string> value;
  std::string lib;    // what reaches the console for kLib
  std::string other;  // for kOther
  bool warned;
};

TEST(ConsoleFilter, ValuesDecideWhatReachesTheConsole) {
  // Unset, blank, rejected or invalid-text values all fall back to info for both targets
  // ("EWI--"). Level names ignore case. A bare target or "target=" passes everything for that
  // target and nothing for others. A value made only of commas and blanks passes errors alone.
  const Case cases[] = {
      {std::nullopt, "EWI--", "EWI--", false},
      {"   ", "EWI--", "EWI--", false},
      {"debug", "EWID-", "EWID-", false},
      {"DeBuG", "EWID-", "EWID-", false},
      {"off", "-----", "-----", false},
      {"murmel_lib=debug", "EWID-", "-----", false},
      {"warn,murmel_lib=trace", "EWIDT", "EW---", false},
      {"murmel_lib=", "EWIDT", "-----", false},
      {"murmel_lib", "EWIDT", "-----", false},
      {"a=b=c", "EWI--", "EWI--", true},
      {"x=loud", "EWI--", "EWI--", true},
      {"loud", "-----", "-----", false},  // a target name alone: no target starts with it
      {",", "E----", "E----", false},
      {" , ,", "E----", "E----", false},
      {"info/fo+", "EWI--", "EWI--", false},
      {"/fo+", "E----", "E----", false},
      {"info/[", "EWI--", "EWI--", true},
      {"a/b/c", "EWI--", "EWI--", true},
      // The longer target decides, whatever the order of the directives.
      {"murmel_lib::managers=error,murmel_lib=trace", "E----", "-----", false},
      {"murmel_lib=trace,murmel_lib::managers=error", "E----", "-----", false},
      // A later directive for the same target replaces the earlier one.
      {"murmel_lib=trace,murmel_lib=warn", "EW---", "-----", false},
      {"trace,error", "E----", "E----", false},
      {std::string("in\xff" "fo"), "EWI--", "EWI--", false},  // not valid text: as if unset
  };
  for (const auto& c : cases) {
    // Quoting the value keeps blank or comma-only values readable in a failure message.
    SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : std::string("unset"));
    const auto filter = ConsoleFilter::from_value(c.value);
    EXPECT_EQ(reaching(filter, kLib), c.lib);
    EXPECT_EQ(reaching(filter, kOther), c.other);
    EXPECT_EQ(filter.warning().has_value(), c.warned);
  }
}

TEST(ConsoleFilter, RejectionWarningQuotesTheValueAndTheReason) {
  const auto filter = ConsoleFilter::from_value(std::string("x=loud"));
  ASSERT_TRUE(filter.warning());
  EXPECT_NE(filter.warning()->find("\"x=loud\""), std::string::npos) << *filter.warning();
  EXPECT_NE(filter.warning()->find("not a level"), std::string::npos) << *filter.warning();
  // The warning must quote the whole value, give the reason, and name the info-level fallback that
  // is used instead.
  EXPECT_NE(filter.warning()->find("info-level"), std::string::npos) << *filter.warning();
}

TEST(ConsoleFilter, DirectivesSortedByTargetLengthStably) {
  // The target-less "info" counts as the shortest target, so it sorts first. "abc" stays ahead of
  // "xyz" because the sort is stable and keeps input order for targets of equal length.
  const auto filter = ConsoleFilter::from_value(std::string("abc=warn,info,ab=debug,xyz=error"));
  std::vector<std::string> order;
  for (const auto& d : filter.directives()) order.push_back(d.target.value_or("<none>"));
  EXPECT_EQ(order, (std::vector<std::string>{"<none>", "ab", "abc", "xyz"}));
  // Without a '/' there is no pattern; with "info/fo+" the text after the slash becomes the
  // pattern.
  EXPECT_FALSE(filter.pattern());
  EXPECT_EQ(ConsoleFilter::from_value(std::string("info/fo+")).pattern(), "fo+");
}

TEST(FileLevel, BeforeSetUpDebugPassesAndTraceDoesNot) {
  // The file level is a shared atomic whose default of 4 passes debug but not trace. Storing 5
  // passes trace, and storing 1 passes err but not warn.
  EXPECT_EQ(murmel::log::file_log_level().load(), 4);
  EXPECT_TRUE(murmel::log::file_log_filter(lvl::debug));
  EXPECT_FALSE(murmel::log::file_log_filter(lvl::trace));
  murmel::log::file_log_level().store(5);
  EXPECT_TRUE(murmel::log::file_log_filter(lvl::trace));
  murmel::log::file_log_level().store(1);
  EXPECT_TRUE(murmel::log::file_log_filter(lvl::err));
  EXPECT_FALSE(murmel::log::file_log_filter(lvl::warn));
  // Stores the default back so later tests in the same process see the level they expect.
  murmel::log::file_log_level().store(4);
}

}  // namespace
