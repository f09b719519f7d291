/*
 * Parses the console filter value and holds the process-wide file level. The value is a
 * comma-separated list of directives, each a bare level, a bare target (meaning trace) or
 * target=level. It may be followed by one '/' and an ICU regex that is only checked to compile.
 * from_value turns any rejected value into info for every target plus a warning. It also sorts
 * accepted directives by target length, so passes(), scanning from the end, meets the longest
 * matching prefix first.
 */
#include "util/log_filter.h"

#include <unicode/regex.h>

#include <algorithm>
#include <memory>

#include "util/debug_text.h"
#include "util/result.h"
#include "util/utf8.h"

namespace murmel::log {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(kSpace);
  return text.substr(begin, end - begin + 1);
}

// Case-insensitive: "WARN" and "Warn" both give 2; any other word, including "critical", gives
// none.
std::optional<std::uint8_t> parse_level(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::pair<std::string_view, std::uint8_t> kNames[] = {
      {"off", 0}, {"error", 1}, {"warn", 2}, {"info", 3}, {"debug", 4}, {"trace", 5}};
  for (const auto& [name, number] : kNames)
    if (lower == name) return number;
  return std::nullopt;
}

struct Parsed {
  std::vector<Directive> directives;
  std::optional<std::string> pattern;
};

util::Result<Parsed> parse(std::string_view value) {
  Parsed parsed;
  std::string_view list = value;
  // Everything after the single '/' is the pattern; it is compiled only to reject a bad one, and
  // the compiled object is freed at the end of this block.
  if (const auto slash = value.find('/'); slash != std::string_view::npos) {
    if (value.find('/', slash + 1) != std::string_view::npos)
      return util::fail("invalid logging spec: more than one '/'");
    list = value.substr(0, slash);
    std::string pattern(value.substr(slash + 1));
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status))
      return util::fail("invalid regex filter " + util::debug_quoted(pattern) + ": " + u_errorName(status));
    parsed.pattern = std::move(pattern);
  }
  std::size_t start = 0;
  // The <= lets the text after the last comma count as an item; empty items, as in "a,,b" or a
  // trailing comma, are skipped.
  while (start <= list.size()) {
    auto comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view item = trim(list.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;

    Directive directive;
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      // A bare word is a level when it names one, otherwise a target at trace: "debug" sets every
      // target to 4, while "murmel_lib" lets that prefix log everything.
      if (auto level = parse_level(item)) {
        directive.level = *level;
      } else {
        directive.target = std::string(item);
        directive.level = 5;
      }
    } else {
      if (item.find('=', eq + 1) != std::string_view::npos)
        return util::fail("invalid logging spec " + util::debug_quoted(item) + ": too many '='");
      directive.target = std::string(trim(item.substr(0, eq)));
      const std::string_view level_text = trim(item.substr(eq + 1));
      // An empty right side, as in "murmel_lib=", also means trace.
      if (level_text.empty()) {
        directive.level = 5;
      } else if (auto level = parse_level(level_text)) {
        directive.level = *level;
      } else {
        return util::fail("invalid logging spec " + util::debug_quoted(level_text) + ": not a level");
      }
    }
    // A later directive for the same target replaces the earlier one.
    auto same = std::find_if(parsed.directives.begin(), parsed.directives.end(),
                             [&](const Directive& d) { return d.target == directive.target; });
    if (same != parsed.directives.end())
      same->level = directive.level;
    else
      parsed.directives.push_back(std::move(directive));
  }
  return parsed;
}

}  // namespace

std::atomic<std::uint8_t>& file_log_level() {
  // Starts at 4 (debug); file_log_filter clamps any stored value above 5.
  static std::atomic<std::uint8_t> level{4};
  return level;
}

ConsoleFilter ConsoleFilter::everything_at(std::uint8_t level) {
  ConsoleFilter filter;
  filter.directives_.push_back(Directive{std::nullopt, level});
  return filter;
}

ConsoleFilter ConsoleFilter::from_value(const std::optional<std::string>& value) {
  if (!value || !util::is_valid_utf8(*value) || trim(*value).empty()) return everything_at(3);
  auto parsed = parse(*value);
  if (!parsed) {
    ConsoleFilter filter = everything_at(3);
    filter.warning_ = std::string("Ignoring invalid ") + kConsoleFilterVariable + " value " +
                      util::debug_quoted(*value) + " (" + parsed.error() +
                      "); the console falls back to info-level logging";
    return filter;
  }
  // Reached only when the list part has no items, e.g. "/timeout" or ",": every target then logs
  // errors only.
  if (parsed->directives.empty()) {
    ConsoleFilter filter = everything_at(1);
    filter.pattern_ = std::move(parsed->pattern);
    return filter;
  }
  ConsoleFilter filter;
  filter.directives_ = std::move(parsed->directives);
  // Example: "murmel_lib::managers=debug,warn,murmel_lib=info" sorts to warn (no target), then
  // murmel_lib=info, then murmel_lib::managers=debug; a record from murmel_lib::managers::model
  // meets the debug directive first when scanned from the end.
  std::stable_sort(filter.directives_.begin(), filter.directives_.end(), [](const Directive& a, const Directive& b) {
    return (a.target ? a.target->size() : 0) < (b.target ? b.target->size() : 0);
  });
  filter.pattern_ = std::move(parsed->pattern);
  return filter;
}

}  // namespace murmel::log
