#pragma once
// A text as debug output shows it: in double quotes, with quotes,
// backslashes and control characters escaped ("\n", "\t", "\0", "\u{1b}"),
// so a log line shows exactly where the text begins and ends. Printable
// characters, non-ASCII ones included, stay as they are.
#include <string>
#include <string_view>

namespace murmel::util {

std::string debug_quoted(std::string_view text);

}  // namespace murmel::util
