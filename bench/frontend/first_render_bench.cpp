// First render of the main page in the real WebKitGTK window on a private
// Xvfb (goal: under 1 s): the shipped pages over the shell's own assembly on
// the platform doubles, with the stand-in model in the models folder, so the
// page goes straight to the General section. Per load, from the start of the
// navigation: the first contentful paint (when the engine reports it) and
// the General section drawn. Prints figures only.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "dev_core.h"
#include "models/model_catalogue.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/page_host.h"
#include "platform/linux/webkit_bridge.h"
#include "webkit_page_host.h"

namespace murmel::generated {
platform::EmbeddedAssetTable pages();
}

using namespace murmel;

namespace {

constexpr int kLoads = 7;

struct Render {
  double paint_ms = -1;    // first contentful paint; -1 when not reported
  double general_ms = -1;  // the General section's rows drawn
};

// Polled from the native side; the time is the page's own clock.
constexpr const char* kProbe = R"JS(
  const drawn = !!document.querySelector('[role="switch"]') &&
    !!document.querySelector('nav button[aria-current="page"]');
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  return { drawn, now: performance.now(), paint: paint ? paint.startTime : -1 };)JS";

void measure(std::shared_ptr<platform::MainLoop> loop, int& status) {
  devbridge::DevCoreOptions options;
  options.resources = MURMEL_RESOURCES_DIR;
  options.settings = {{"app_language", "pt"}};
  options.seeded_models.emplace_back(MURMEL_STANDIN_MODEL, std::string(models::kParakeetV3Filename));
  devbridge::DevCore core(loop, options);
  if (auto started = core.start(); !started) {
    std::fprintf(stderr, "the core did not start: %s\n", started.error().c_str());
    status = 1;
    return;
  }
  WebKitWebContext* context = webkit_web_context_new();
  platform::linux_impl::WebKitBridgeConfig config;
  config.dispatch = core.dispatch();
  config.services = core.services();
  auto bridge = platform::linux_impl::install_page_host(context, loop, core.events(), generated::pages(), config);

  std::vector<Render> renders;
  for (int i = 0; i < kLoads && status == 0; ++i) {
    frontend_test::PageHost page(context);
    platform::linux_impl::prepare_page_view(*bridge, "main", page.view());
    page.show();
    if (auto loaded = page.load("murmel://localhost/"); !loaded) {
      std::fprintf(stderr, "the page did not load: %s\n", loaded.error().c_str());
      status = 1;
      break;
    }
    Render render;
    bool drawn = frontend_test::iterate_until(
        [&] {
          auto probe = page.run(kProbe);
          if (!probe || !probe->is_object()) return false;
          render.paint_ms = (*probe)["paint"].get<double>();
          if (!(*probe)["drawn"].get<bool>()) return false;
          render.general_ms = (*probe)["now"].get<double>();
          return true;
        },
        std::chrono::seconds(60));
    if (!drawn) {
      std::fprintf(stderr, "the General section was not drawn\n");
      status = 1;
      break;
    }
    renders.push_back(render);
  }
  core.events().set_delivery(nullptr);
  bridge.reset();
  g_object_unref(context);
  if (renders.empty()) return;

  auto figures = [&](auto field, const char* what) {
    std::vector<double> values;
    for (const auto& r : renders)
      if (r.*field >= 0) values.push_back(r.*field);
    if (values.empty()) {
      std::printf("%-46s not reported by this engine\n", what);
      return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%-46s first %7.1f ms, median %7.1f ms, max %7.1f ms (%zu loads)\n", what,
                renders.front().*field, values[values.size() / 2], values.back(), values.size());
  };
  figures(&Render::paint_ms, "main page, first contentful paint:");
  figures(&Render::general_ms, "main page, General section drawn (goal < 1 s):");
}

}  // namespace

int main() {
  if (auto desktop = frontend_test::ensure_desktop(); !desktop.empty()) {
    std::fprintf(stderr, "no desktop: %s\n", desktop.c_str());
    return 1;
  }
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::GlibMainLoop>();
  int status = 0;
  (void)loop->post([&] {
    measure(loop, status);
    loop->exit(0);
  });
  loop->run();
  return status;
}
