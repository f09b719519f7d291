// The program's own built pages in the real WebKitGTK window: both pages
// load from the executable and talk to the native side through the bridge.
#include <filesystem>

#include "webkit_fixture.h"

namespace murmel::generated {
platform::EmbeddedAssetTable pages();
}

namespace murmel::frontend_test {
namespace {

class BuiltPages : public WebKitPages {
 protected:
  platform::EmbeddedAssetTable pages() const override { return generated::pages(); }
};

TEST_F(BuiltPages, TheMainPageLoadsAndAsksTheNativeSide) {
  auto& page = open_page("main");
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  EXPECT_TRUE(iterate_until([&] { return page.title() == "Murmel"; }, 20s)) << page.title();
  // The page writes the platform it was told into its root element.
  auto platform = [&] { return page.run("return document.documentElement.dataset.platform ?? null;").value_or(Json()); };
  ASSERT_TRUE(iterate_until([&] { return platform() == "linux"; }, 30s)) << platform();
  auto calls = command_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "main get_app_settings"), calls.end());

  auto png = std::filesystem::path(MURMEL_BINARY_DIR) / "tests/frontend/snapshots/main-window.png";
  ASSERT_TRUE(iterate_until([&] { return page.snapshot(png).ok() && png_has_content(png, 4); }, 30s));
}

TEST_F(BuiltPages, TheOverlayFollowsItsEventsAndCancels) {
  auto& page = open_page("recording_overlay");
  ASSERT_TRUE(page.load("murmel://localhost/src/overlay/index.html").ok());
  EXPECT_TRUE(iterate_until([&] { return page.title() == "Recording Overlay"; }, 20s)) << page.title();

  auto pill = [&] {
    return page.run(R"JS(
      const pill = document.querySelector('.recording-overlay');
      const bar = document.querySelector('.bar');
      return pill ? { state: pill.dataset.state, shown: pill.classList.contains('fade-in'),
                      bar: bar ? parseFloat(bar.style.height) : null } : null;)JS")
        .value_or(Json());
  };
  // The page subscribes once it has started; until then events find no listener.
  ASSERT_TRUE(iterate_until([&] {
    hub().emit("show-overlay", "recording");
    auto p = pill();
    return p.is_object() && p["state"] == "recording" && p["shown"] == true;
  }, 30s)) << pill().dump();
  ASSERT_TRUE(iterate_until([&] {
    hub().emit("mic-level", Json::array({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    auto p = pill();
    return p.is_object() && p["bar"].is_number() && p["bar"].get<double>() > 10;
  }, 30s)) << pill().dump();

  ASSERT_TRUE(page.run("document.querySelector('.cancel-button').click(); return true;").ok());
  ASSERT_TRUE(iterate_until([&] {
    auto calls = command_calls();
    return std::find(calls.begin(), calls.end(), "recording_overlay cancel_operation") != calls.end();
  }, 20s));

  hub().emit("hide-overlay", Json(nullptr));
  ASSERT_TRUE(iterate_until([&] { return pill()["shown"] == false; }, 20s)) << pill().dump();
}

}  // namespace
}  // namespace murmel::frontend_test
