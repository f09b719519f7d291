#pragma once
// TarGzBuilder: writes gzip-compressed tar archives for tests, hostile
// entries included (names with "..", absolute names, links out, devices).
#include <string>
#include <vector>

namespace murmel::test_support {

class TarGzBuilder {
 public:
  TarGzBuilder& file(std::string name, std::string content);
  // A file with the executable bits (0755).
  TarGzBuilder& program(std::string name, std::string content);
  TarGzBuilder& folder(std::string name);
  TarGzBuilder& symlink(std::string name, std::string target);
  TarGzBuilder& hardlink(std::string name, std::string target);
  TarGzBuilder& char_device(std::string name);
  TarGzBuilder& fifo(std::string name);

  // The archive's bytes.
  std::string build() const;

 private:
  enum class Kind { File, Folder, Symlink, Hardlink, CharDevice, Fifo };
  struct Entry {
    Kind kind;
    std::string name;
    std::string data;  // content or link target
    unsigned mode = 0644;  // of a file
  };
  std::vector<Entry> entries_;
};

}  // namespace murmel::test_support
