/*
 * Answers the pages' framework service calls (names starting with kServicePrefix) without the
 * command layer. Version, platform and locale come from BridgeServices values, dialogs and URL
 * opening go through optional callbacks, and recordings are read from the recordings folder and
 * returned as base64. handle_service_call returns false only for names without the prefix, and it
 * settles every prefixed name, known or not. dialogs_through and urls_through turn a Dialog and an
 * Opener into those callbacks.
 */
#include "platform/bridge_services.h"

#include <array>

#include "platform/recordings_read.h"
#include "util/log.h"

namespace murmel::platform {
namespace {

using Json = nlohmann::ordered_json;

// Standard base64 with padding: each full 3-byte group becomes 4 characters, and a tail of 1 or 2
// bytes becomes 2 or 3 characters plus '=' padding. For example, "Ma" packs to 0x4D6100, which
// gives "TWE=".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
             std::uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A missing key and a non-string value both yield an empty string, so callers treat the two alike
// as absent.
std::string text_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ServiceDialog::Kind dialog_kind(const nlohmann::json& args) {
  auto kind = text_arg(args, "kind");
  if (kind == "warning") return ServiceDialog::Kind::Warning;
  if (kind == "error") return ServiceDialog::Kind::Error;
  // Any other kind, or a missing one, is shown as info.
  return ServiceDialog::Kind::Info;
}

void show(const BridgeServices& services, ServiceDialog dialog, const SettleOnce& settle, bool answer_is_value) {
  if (!services.show_dialog) {
    settle(false, Json("Dialogs are not available"));
    return;
  }
  // Held by the callback only: a dialog dropped unanswered counts as declined.
  struct Pending {
    Pending(SettleOnce s, bool value) : settle(std::move(s)), answer_is_value(value) {}
    SettleOnce settle;
    bool answer_is_value;
    ~Pending() {
      if (!settle.settled()) settle(true, answer_is_value ? Json(false) : Json(nullptr));
    }
  };
  auto pending = std::make_shared<Pending>(settle, answer_is_value);
  services.show_dialog(std::move(dialog), [pending](bool accepted) {
    // answer_is_value picks the reply: ask and confirm resolve with the accepted flag, while
    // message resolves with null whichever button was pressed.
    pending->settle(true, pending->answer_is_value ? Json(accepted) : Json(nullptr));
  });
}

}  // namespace

bool is_openable_url(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (url.size() <= scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

std::function<void(ServiceDialog, std::function<void(bool)>)> dialogs_through(std::shared_ptr<Dialog> dialog) {
  return [dialog = std::move(dialog)](ServiceDialog request, std::function<void(bool)> answered) {
    DialogContent content;
    content.title = std::move(request.title);
    content.message = std::move(request.message);
    // For Buttons::Ok no button labels are set here.
    content.kind = request.kind == ServiceDialog::Kind::Warning ? DialogKind::Warning
                : request.kind == ServiceDialog::Kind::Error ? DialogKind::Error
                                                             : DialogKind::Info;
    if (request.buttons == ServiceDialog::Buttons::YesNo) {
      content.accept_label = "Yes";
      content.decline_label = "No";
    } else if (request.buttons == ServiceDialog::Buttons::OkCancel) {
      content.accept_label = "OK";
      content.decline_label = "Cancel";
    }
    dialog->show(std::move(content), std::move(answered));
  };
}

std::function<util::Status(const std::string&)> urls_through(std::shared_ptr<Opener> opener) {
  return [opener = std::move(opener)](const std::string& url) { return opener->open_url(url); };
}

bool handle_service_call(const BridgeServices& services, const BridgeCall& call, const SettleOnce& settle) {
  std::string_view name = call.command;
  if (!name.starts_with(kServicePrefix)) return false;
  const auto& args = call.args;

  if (name == "plugin:app|version") {
    settle(true, Json(services.app_version));
  } else if (name == "plugin:os|platform") {
    settle(true, Json(services.os_platform));
  } else if (name == "plugin:os|locale") {
    auto locale = services.locale ? services.locale() : std::string();
    // An empty or unavailable locale is answered as null rather than as an empty string.
    settle(true, locale.empty() ? Json(nullptr) : Json(locale));
  } else if (name == "plugin:dialog|ask" || name == "plugin:dialog|confirm" || name == "plugin:dialog|message") {
    ServiceDialog dialog{text_arg(args, "title"), text_arg(args, "message"), dialog_kind(args),
                         name == "plugin:dialog|ask"       ? ServiceDialog::Buttons::YesNo
                         : name == "plugin:dialog|confirm" ? ServiceDialog::Buttons::OkCancel
                                                           : ServiceDialog::Buttons::Ok};
    if (dialog.title.empty()) dialog.title = "Murmel";
    show(services, std::move(dialog), settle, name != "plugin:dialog|message");
  } else if (name == "plugin:fs|read_file") {
    auto folder = services.recordings_folder ? services.recordings_folder()
                                             : util::Result<std::filesystem::path>(util::fail("no recordings folder"));
    if (!folder) {
      settle(false, Json(folder.error()));
      return true;
    }
    // A plain file name, or the path get_audio_file_path answers: the
    // recordings folder, a separator and a plain name.
    std::string path = text_arg(args, "path");
    // Appending an empty component gives the folder path with a trailing separator. Only that
    // exact prefix is stripped, and read_recording receives the remainder as the name.
    const std::string prefix = (*folder / "").string();
    if (path.starts_with(prefix)) path.erase(0, prefix.size());
    auto bytes = read_recording(*folder, path);
    if (!bytes) {
      log::warn(kBridgeLogTarget, "A page's recording read failed: {}", bytes.error());
      settle(false, Json(bytes.error()));
    } else {
      settle(true, Json(base64(*bytes)));
    }
  } else if (name == "plugin:opener|open_url") {
    auto url = text_arg(args, "url");
    if (!is_openable_url(url)) {
      settle(false, Json("Only http, https, mailto and tel addresses can be opened"));
    } else if (!services.open_url) {
      settle(false, Json("The opener is not available"));
    } else {
      // An open_url failure reaches the page as a rejection carrying the error text.
      auto opened = services.open_url(url);
      if (opened) settle(true, Json(nullptr));
      else settle(false, Json(opened.error()));
    }
  } else {
    // Unknown names under the prefix are rejected here rather than passed on to the command layer,
    // because the function still returns true for them.
    settle(false, Json(bridge_command_not_found(name)));
  }
  return true;
}

}  // namespace murmel::platform
