// Front-end figures, in the real WebKitGTK window on a private Xvfb:
//  - get_app_settings round trips from the page (1,000 calls; goal p50 < 2 ms, p99 < 10 ms),
//  - native emit of "mic-level" on a capture-like thread (goal < 100 µs),
//  - the size of the embedded page set, compressed and as served.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "command_layer.h"
#include "platform/assets.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/page_scheme.h"
#include "platform/linux/webkit_bridge.h"
#include "webkit_page_host.h"

namespace murmel::generated {
// The embedded page set this bench serves and sizes; main sums its compressed and served bytes
// first, and the same table backs the EmbeddedAssets given to the page scheme.
platform::EmbeddedAssetTable bench_pages();
}

using namespace murmel;
using Json = nlohmann::ordered_json;

namespace {

// Takes the values by copy, sorts them and picks the nearest rank at index p × (n − 1) rounded, so
// for 1,000 values p 0.99 gives 989.51 → 989 and p 1.0 gives 999, the maximum.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

void run_bench(platform::EventHub& events, platform::linux_impl::WebKitBridge& bridge,
               WebKitWebContext* context, int& status) {
  frontend_test::PageHost page(context);
  platform::linux_impl::prepare_page_view(bridge, "main", page.view());
  page.show();
  if (auto loaded = page.load("murmel://localhost/"); !loaded) {
    std::fprintf(stderr, "page did not load: %s\n", loaded.error().c_str());
    status = 1;
    return;
  }

  // The first 50 calls are untimed warm-ups; the 1,000 timed calls are awaited one after another,
  // so each time covers a single round trip, and the script is allowed 120 s.
  auto trips = page.run(R"JS(
    const api = window.__MURMEL__;
    for (let i = 0; i < 50; i++) await api.invoke('get_app_settings');
    const times = [];
    for (let i = 0; i < 1000; i++) {
      const t0 = performance.now();
      await api.invoke('get_app_settings');
      times.push(performance.now() - t0);
    }
    return times;)JS",
                        nullptr, std::chrono::seconds(120));
  if (!trips) {
    std::fprintf(stderr, "round trips failed: %s\n", trips.error().c_str());
    status = 1;
  } else {
    std::vector<double> ms = trips->get<std::vector<double>>();
    double total = 0;
    for (double v : ms) total += v;
    std::printf("get_app_settings round trip from the page, %zu calls: p50 %.3f ms, p99 %.3f ms, max %.3f ms, mean %.3f ms"
                " (goal p50 < 2 ms, p99 < 10 ms;"
                " the page's clock counts whole milliseconds)\n",
                ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), total / ms.size());
  }

  // Levels as the capture thread emits them, while the main thread runs.
  if (!page.run("window.levels = 0; await window.__MURMEL__.listen('mic-level', () => { levels++; }); return true;")) {
    std::fprintf(stderr, "listen failed\n");
    status = 1;
    return;
  }
  constexpr int kEmits = 20000;
  std::vector<double> emit_us(kEmits);
  std::atomic<bool> done{false};
  // emit_us is written only by this thread, one slot per emit, and the main thread reads it only
  // after join.
  std::thread capture([&] {
    Json levels = Json::array();
    for (int b = 0; b < 16; ++b) levels.push_back(0.0);
    for (int i = 0; i < kEmits; ++i) {
      // Sixteen band values that change on every emit, (i + b) % 100 / 100, so emit 3 sends 0.05
      // for band 2.
      for (int b = 0; b < 16; ++b) levels[b] = static_cast<double>((i + b) % 100) / 100.0;
      auto t0 = std::chrono::steady_clock::now();
      (void)events.emit("mic-level", levels);
      emit_us[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      // Emits 0, 64, 128 and so on each pause 200 µs, so the 20,000 emits arrive in bursts of 64
      // rather than in one unbroken run.
      if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
  });
  // The main thread waits through iterate_until on the atomic flag instead of blocking in join, so
  // the main loop keeps running while the emits arrive.
  frontend_test::iterate_until([&] { return done.load(); }, std::chrono::seconds(120));
  capture.join();
  // The predicate is never true, so this always runs the full 500 ms, giving deliveries still
  // queued time to reach the page before its count is read.
  frontend_test::iterate_until([] { return false; }, std::chrono::milliseconds(500));
  // A failed read prints -1 in place of a count.
  auto taken = page.run("return levels;").value_or(Json(-1));
  std::printf("native emit of mic-level, %d emits: p50 %.2f us, p99 %.2f us, max %.2f us (goal < 100 us);"
              " the page took %s of them\n",
              kEmits, percentile(emit_us, 0.5), percentile(emit_us, 0.99), percentile(emit_us, 1.0),
              taken.dump().c_str());
}

int main() {
  auto desktop = frontend_test::ensure_desktop();
  if (!desktop.empty()) {
    std::fprintf(stderr, "no desktop: %s\n", desktop.c_str());
    return 1;
  }
  auto table = generated::bench_pages();
  std::size_t compressed = 0, served = 0;
  for (const auto& asset : table) {
    compressed += asset.compressed_size;
    served += asset.size;
  }
  std::printf("page set: %zu files, %zu bytes compressed, %zu bytes served (%s)\n", table.size(), compressed, served,
              MURMEL_BENCH_PAGES);

  auto loop = std::make_shared<platform::GlibMainLoop>();
  frontend_test::CommandLayer layer(loop);
  WebKitWebContext* context = webkit_web_context_new();
  platform::linux_impl::register_page_scheme(context, std::make_shared<platform::EmbeddedAssets>(table));
  platform::linux_impl::WebKitBridgeConfig config;
  config.dispatch = layer.dispatch;
  platform::linux_impl::WebKitBridge bridge(loop, std::move(config));
  // Each event emitted on the hub is handed to the bridge for the named window; the lambda holds
  // bridge by reference, and bridge lives until main returns.
  layer.events->set_delivery([&](std::string_view window, std::string_view event, const platform::EventPayload& p) {
    return bridge.deliver(window, event, p);
  });

  // The bench runs as a job of the running main loop, as the program's
  // pages do: commands then run on the main thread without a hop.
  int status = 0;
  (void)loop->post([&] {
    run_bench(*layer.events, bridge, context, status);
    loop->exit(0);
  });
  loop->run();
  // The context is released only after the loop has stopped, when run_bench's page is already
  // gone.
  g_object_unref(context);
  return status;
}
