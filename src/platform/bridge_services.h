#pragma once
// The framework services the pages call through the bridge, by their
// "plugin:" names: app version, OS platform and locale, the question, alert
// and confirm dialogs, the recordings read and the opener.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/bridge.h"
#include "platform/dialog.h"
#include "platform/opener.h"
#include "util/result.h"

namespace murmel::platform {

inline constexpr std::string_view kServicePrefix = "plugin:";

struct ServiceDialog {
  enum class Kind { Info, Warning, Error };
  enum class Buttons { Ok, OkCancel, YesNo };
  std::string title;
  std::string message;
  Kind kind = Kind::Info;
  Buttons buttons = Buttons::Ok;
};

struct BridgeServices {
  std::string app_version;
  std::string os_platform = "linux";
  // The system's locale as a BCP 47 tag ("pt-BR"), or "" when unknown.
  std::function<std::string()> locale;
  // Shows a native dialog; `answered(true)` for the accepting button. A
  // dialog that is dropped without an answer is settled as declined.
  std::function<void(ServiceDialog dialog, std::function<void(bool)> answered)> show_dialog;
  // Opens a web address in the desktop's handler.
  std::function<util::Status(const std::string& url)> open_url;
  // The recordings folder; files are read only from there.
  std::function<util::Result<std::filesystem::path>()> recordings_folder;
};

// True when `call` names a service (its name begins with "plugin:"): the
// call is then settled, also when the service is unknown or fails.
bool handle_service_call(const BridgeServices& services, const BridgeCall& call, const SettleOnce& settle);

// Whether the opener may hand this address to the desktop.
bool is_openable_url(std::string_view url);

// The services' dialogs and opener over the shell's layers.
std::function<void(ServiceDialog, std::function<void(bool)>)> dialogs_through(std::shared_ptr<Dialog> dialog);
std::function<util::Status(const std::string&)> urls_through(std::shared_ptr<Opener> opener);

}  // namespace murmel::platform
