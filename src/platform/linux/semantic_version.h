#pragma once
// Semantic versions ("1.4.0", "2.0.0-rc.1+build.7") and their precedence:
// major, minor and patch by number; a pre-release sorts before its release,
// its dot-separated identifiers compared one by one (numbers by value and
// before words); build metadata is ignored.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace murmel::platform::linux_impl {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;

  // A leading "v" is allowed, as release tags often carry one.
  static util::Result<SemanticVersion> parse(std::string_view text);
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

}  // namespace murmel::platform::linux_impl
