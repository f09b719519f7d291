/*
 * Parses semantic version strings into numbers and pre-release identifiers, and orders them. parse
 * works from the outside in: an optional v, then build metadata after the first '+', which is only
 * checked and then dropped, then pre-release identifiers after the first '-', then exactly three
 * numeric core parts. Removing the build part first means a '-' inside it is never taken as the
 * start of a pre-release. operator<=> compares the core numbers, then the pre-release lists
 * through compare_identifier.
 */
#include "platform/linux/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace murmel::platform::linux_impl {
namespace {

bool is_number(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part without a leading zero ("0" itself is fine).
bool parse_number(std::string_view s, std::uint64_t& out) {
  // Leading zeros are refused, and from_chars fails on overflow, so "01" and
  // "18446744073709551616" both return false.
  if (!is_number(s) || (s.size() > 1 && s.front() == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Keeps empty parts: "1..2" gives "1", "", "2" and "" gives a single empty part, which the callers
// then reject as neither a number nor an identifier.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Numeric identifiers are compared by value without parsing, by length and then by text, so "9" <
// "10"; a numeric identifier sorts before any alphanumeric one, and two alphanumeric ones compare
// byte by byte.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_number = is_number(a);
  const bool b_number = is_number(b);
  if (a_number && b_number) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a <=> b;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

util::Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto part : split(rest.substr(plus + 1), '.'))
      if (!is_identifier(part)) return util::fail("Invalid version " + quoted);
    rest = rest.substr(0, plus);
  }
  SemanticVersion v;
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto part : split(rest.substr(dash + 1), '.')) {
      std::uint64_t unused = 0;
      // A numeric pre-release identifier may not have a leading zero, while build identifiers are
      // only checked for allowed characters.
      if (!is_identifier(part) || (is_number(part) && !parse_number(part, unused)))
        return util::fail("Invalid version " + quoted);
      v.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
      !parse_number(core[2], v.patch))
    return util::fail("Invalid version " + quoted);
  return v;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // 1.0.0-rc.1 < 1.0.0; 1.0.0-rc.2 < 1.0.0-rc.10; 1.0.0-alpha < 1.0.0-alpha.1, because when all
  // shared identifiers are equal the longer list is larger.
  if (pre_release.empty() || other.pre_release.empty()) {
    if (pre_release.empty() && other.pre_release.empty()) return std::strong_ordering::equal;
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t n = std::min(pre_release.size(), other.pre_release.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
  return pre_release.size() <=> other.pre_release.size();
}

}  // namespace murmel::platform::linux_impl
