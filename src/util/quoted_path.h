#pragma once
// A path as log and error texts write it: in double quotes, with each
// backslash and double quote escaped by a backslash.
#include <filesystem>
#include <string>

namespace murmel::util {

inline std::string quoted_path(const std::filesystem::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace murmel::util
