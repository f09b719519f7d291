// The updater layer's own rules: version precedence, what counts as a key,
// and when no updater can be had.
#include <gtest/gtest.h>

#include "platform/linux/minisign.h"
#include "platform/linux/semantic_version.h"
#include "platform/linux/signed_updater.h"
#include "signing_key.h"

namespace murmel::updater_testing {
namespace {

using platform::linux_impl::SemanticVersion;

TEST(SemanticVersionTest, OrdersAsSemanticVersioningDoes) {
  // Each is lower than the next.
  const std::vector<std::string> ascending = {"0.9.9",        "0.10.0",      "1.0.0-alpha", "1.0.0-alpha.1",
                                              "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                                              "1.0.0-rc.1",   "1.0.0",       "1.0.1",       "1.2.0",
                                              "10.0.0"};
  // Checks each neighbouring pair; transitivity then gives the whole order.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto lower = SemanticVersion::parse(ascending[i]);
    auto higher = SemanticVersion::parse(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
  }
  // A leading v and build metadata after + take no part in equality.
  EXPECT_EQ(*SemanticVersion::parse("v1.2.3+build.9"), *SemanticVersion::parse("1.2.3"));
  // Rejected: too few or too many parts, leading zeros, non-numeric parts, empty pre-release
  // identifiers, a pre-release with a leading zero, and surrounding space.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01", " 1.2.3"})
    EXPECT_FALSE(SemanticVersion::parse(bad)) << '"' << bad << '"';
}

TEST(UpdaterFactoryTest, ObtainsAnUpdaterOnlyWithAKeyAndAnHttpsEndpoint) {
  // Named after the process id, so runs in parallel get separate key folders.
  const auto dir = std::filesystem::temp_directory_path() / ("murmel-updater-key-" + std::to_string(::getpid()));
  SigningKey key(dir);
  platform::UpdaterConfig good{"https://updates.example/update.json", key.public_key(), "1.0.0", dir, "murmel", {}};
  // The two-line key file; its length follows the key id in the comment.
  EXPECT_TRUE(from_base64(key.public_key()).starts_with("untrusted comment: ")) << key.public_key();
  // The unchanged good config must yield an updater.
  EXPECT_TRUE(platform::linux_impl::make_signed_updater(good));

  struct Case {
    const char* name;
    std::function<void(platform::UpdaterConfig&)> change;
    std::string error;
  };
  // Each case changes one field of the good config and expects the factory to fail with that
  // message.
  const std::vector<Case> cases = {
      {"no key", [](auto& c) { c.pubkey.clear(); }, "no public key configured"},
      {"key that is not base64", [](auto& c) { c.pubkey = "not a key!"; }, "invalid public key"},
      {"key file without its comment",
       [](auto& c) { c.pubkey = to_base64(from_base64(c.pubkey).substr(from_base64(c.pubkey).find('\n') + 1)); },
       "invalid public key"},
      {"plain http endpoint", [](auto& c) { c.endpoint = "http://updates.example/update.json"; }, "https"},
      {"own version unreadable", [](auto& c) { c.current_version = "one"; }, "Invalid version"},
  };
  for (const auto& c : cases) {
    // Copies the good config for each case, so changes never carry over from one case to the next.
    auto config = good;
    c.change(config);
    auto made = platform::linux_impl::make_signed_updater(config);
    ASSERT_FALSE(made) << c.name;
    EXPECT_NE(made.error().find(c.error), std::string::npos) << c.name << ": " << made.error();
  }
  // Removes the key folder, which sits outside any fixture-managed temporary directory.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace murmel::updater_testing
