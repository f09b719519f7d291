// The shipped pages in the real WebKitGTK window, over the shell's own
// assembly on the platform doubles with the stand-in model in the models
// folder: the start goes through the onboarding decision to the General
// section, in Portuguese and in English, and the window's picture is kept
// in the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "dev_core.h"
#include "models/model_catalogue.h"
#include "pipeline/paste/input_simulator_state.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/page_host.h"
#include "platform/linux/webkit_bridge.h"
#include "webkit_page_host.h"

namespace murmel::generated {
platform::EmbeddedAssetTable pages();
}

namespace murmel::devbridge_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

struct Language {
  const char* code;
  const char* sidebar_general;
  const char* push_to_talk;
  const char* html_lang;
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }

class WebKitStart : public ::testing::TestWithParam<Language> {};

// What the page shows: the sidebar's active entry, the rows of the page and
// whether the onboarding's model step is there.
constexpr const char* kShown = R"JS(
  const text = document.body ? document.body.innerText : '';
  return { lang: document.documentElement.lang, text };)JS";

void run_start(const Language& language, std::shared_ptr<platform::MainLoop> loop) {
  devbridge::DevCoreOptions options;
  options.resources = MURMEL_RESOURCES_DIR;
  options.settings = {{"app_language", language.code}};
  options.seeded_models.emplace_back(MURMEL_STANDIN_MODEL, std::string(models::kParakeetV3Filename));
  devbridge::DevCore core(loop, options);
  ASSERT_TRUE(core.start().ok());

  WebKitWebContext* context = webkit_web_context_new();
  platform::linux_impl::WebKitBridgeConfig config;
  config.dispatch = core.dispatch();
  config.services = core.services();
  auto bridge = platform::linux_impl::install_page_host(context, loop, core.events(), generated::pages(), config);
  {
    frontend_test::PageHost page(context);
    platform::linux_impl::prepare_page_view(*bridge, "main", page.view());
    page.show();
    ASSERT_TRUE(page.load("murmel://localhost/").ok());

    auto shown = [&] { return page.run(kShown).value_or(Json()); };
    auto general = [&] {
      auto s = shown();
      if (!s.is_object()) return false;
      const auto text = s["text"].get<std::string>();
      return s["lang"] == language.html_lang && text.find(language.sidebar_general) != std::string::npos &&
             text.find(language.push_to_talk) != std::string::npos;
    };
    ASSERT_TRUE(frontend_test::iterate_until(general, 60s)) << shown().dump();
    // The footer's right side, "v" and the version the program is built as, is
    // drawn with the layout (it is asked for when the page starts), so the
    // window's picture below has it too.
    const auto version =
        page.run("const v = document.querySelector('footer [data-version]'); return v ? v.textContent : null;")
            .value_or(Json());
    EXPECT_EQ(version, std::string("v") + MURMEL_VERSION);
    // Reaching the end of onboarding starts the input simulator on the native side.
    EXPECT_TRUE(frontend_test::iterate_until(
        [&] { return core.state().try_get<pipeline::paste::InputSimulatorState>() != nullptr; }, 30s));

    const auto png = fs::path(MURMEL_BINARY_DIR) / "tests/frontend/snapshots" /
                     (std::string("devbridge-general-") + language.code + ".png");
    std::error_code ec;
    fs::remove(png, ec);
    ASSERT_TRUE(frontend_test::iterate_until(
        [&] { return page.snapshot(png).ok() && frontend_test::png_has_content(png, 8); }, 30s))
        << png;
  }
  core.events().set_delivery(nullptr);
  bridge.reset();
  g_object_unref(context);
}

TEST_P(WebKitStart, ReachesTheGeneralSectionWithTheSeededModel) {
  ASSERT_EQ(frontend_test::ensure_desktop(), "");
  std::shared_ptr<platform::MainLoop> loop_owner = std::make_shared<platform::GlibMainLoop>();
  // The set-up step and the commands run on the main loop, as in the program.
  bool ran = false;
  (void)loop_owner->post([&] {
    run_start(GetParam(), loop_owner);
    ran = true;
    loop_owner->exit(0);
  });
  loop_owner->run();
  EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(Languages, WebKitStart,
                         ::testing::Values(Language{"pt", "Geral", "Pressionar para Falar", "pt"},
                                           Language{"en", "General", "Push To Talk", "en"}),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace murmel::devbridge_test
