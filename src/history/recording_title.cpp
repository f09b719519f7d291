/*
 * Turns a Unix timestamp into an English local date and time for history titles. It uses
 * localtime_r and a fixed month table, so the process locale plays no part. Whenever a step cannot
 * produce a date, it falls back to "Recording <timestamp>".
 */
#include "history/recording_title.h"

#include <fmt/format.h>

#include <ctime>
#include <limits>

namespace murmel::history {
namespace {

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string format_recording_title(std::int64_t timestamp) {
  const std::string fallback = "Recording " + std::to_string(timestamp);
  // time_t may be narrower than int64_t; a value outside its range would not survive the cast
  // below.
  if (timestamp < std::numeric_limits<std::time_t>::min() || timestamp > std::numeric_limits<std::time_t>::max())
    return fallback;
  // Re-read the time zone: it may have changed since the last title.
  tzset();
  const auto t = static_cast<std::time_t>(timestamp);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return fallback;
  // Guards the kMonths index against a month localtime_r should never give.
  if (local.tm_mon < 0 || local.tm_mon > 11) return fallback;

  // Written by hand: strftime would follow the process locale.
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  // Hour 0 maps to 12 and hour 13 to 1, so midnight reads 12:xxAM and 1 PM reads 1:xxPM.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  // A year below zero prints its sign before at least four digits: year 5 gives "0005" and year -5
  // gives "-0005".
  return fmt::format("{} {:>2}, {}{:04} - {:>2}:{:02}{}", kMonths[local.tm_mon], local.tm_mday, year < 0 ? "-" : "",
                     year < 0 ? -year : year, hour12, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
}

}  // namespace murmel::history
