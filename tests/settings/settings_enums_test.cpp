#include <gtest/gtest.h>

#include "settings/settings_enums.h"

namespace murmel::settings {
namespace {

TEST(SettingsEnums, FrameworkValueText) {
  EXPECT_EQ(stored_text(KeyboardImplementation::Framework), "framework");
}

}  // namespace
}  // namespace murmel::settings
