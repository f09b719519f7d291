#pragma once
// Consent values set by the test, per hive and key, as the system stores them.
#include <map>
#include <string>
#include <tuple>

#include "platform/consent.h"

namespace murmel::platform::fake {

class FakeConsent final : public Consent {
 public:
  void set(ConsentHive hive, std::string key, ConsentValue value) {
    values_[{hive, std::move(key)}] = std::move(value);
  }
  std::optional<ConsentValue> read_value(ConsentHive hive, std::string_view key,
                                         std::string_view name) const override {
    if (name != kConsentValueName) return std::nullopt;
    auto it = values_.find({hive, std::string(key)});
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::pair<ConsentHive, std::string>, ConsentValue> values_;
};

}  // namespace murmel::platform::fake
