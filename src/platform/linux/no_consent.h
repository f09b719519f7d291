#pragma once
// Linux desktops keep no per-application microphone consent: every read
// finds nothing, so every answer is unknown.
#include "platform/consent.h"

namespace murmel::platform::linux_impl {

class NoConsent final : public Consent {
 public:
  std::optional<ConsentValue> read_value(ConsentHive, std::string_view, std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace murmel::platform::linux_impl
