#pragma once
// Autostart as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<id>.desktop
// whose Exec= runs the executable by its absolute path, without flags.
#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace murmel::platform::linux_impl {

class XdgAutostart final : public Autostart {
 public:
  // `config_home` empty: $XDG_CONFIG_HOME (or ~/.config).
  XdgAutostart(std::string app_id, std::string display_name, std::filesystem::path executable,
               std::filesystem::path config_home = {});

  util::Status enable() override;
  util::Status disable() override;
  bool is_enabled() const override;

  std::filesystem::path entry_path() const;
  // The Exec= value for `executable`: one argument in double quotes, with
  // the characters the desktop entry format reserves escaped.
  static std::string exec_line(const std::filesystem::path& executable);

 private:
  std::string app_id_;
  std::string display_name_;
  std::filesystem::path executable_;
  std::filesystem::path config_home_;
};

}  // namespace murmel::platform::linux_impl
