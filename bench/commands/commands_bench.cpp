// Two figures of the command layer, printed as plain lines:
//  1. a synchronous setter through invoke_handler against the bare
//     get_settings + write_settings pair on the same store (goal: at most
//     1.5 times the pair), interleaved rounds, medians;
//  2. 60 setter calls a second arriving as the bridge hands them over: JSON
//     text in, dispatch on the GLib main loop, the reply written back as
//     JSON text (goal: the main thread under 20 % busy).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_registry.h"
#include "commands/invoke_handler.h"
#include "platform/app_state.h"
#include "platform/event_hub.h"
#include "platform/json_file_store.h"
#include "platform/linux/glib_main_loop.h"
#include "settings/settings_store.h"

namespace {

namespace fs = std::filesystem;
using namespace murmel;
using Clock = std::chrono::steady_clock;

// Unlike the app benchmark, this directory is a local in main, removed when main returns.
struct BenchDir {
  fs::path path = fs::temp_directory_path() / ("murmel-commands-bench-" + std::to_string(::getpid()));
  BenchDir() { fs::create_directories(path); }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// For an even count this returns the upper of the two middle values. Taking the vector by value
// leaves the caller's order unchanged.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Called from tasks posted to the main loop, this counts only the loop thread's CPU.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The bridge's side of a reply: the settlement turned into the text sent back.
commands::Reply text_reply(std::string& out) {
  // The callback holds out by reference, so out must outlive every settlement. It writes
  // {"ok":value} or {"error":value}.
  return commands::Reply([&out](bool ok, commands::Json value) {
    out = (ok ? "{\"ok\":" : "{\"error\":") + value.dump() + "}";
  });
}

void setter_against_bare_pair(platform::AppState& state, platform::Store& store) {
  auto registry = commands::make_app_command_registry(state);
  auto handler = registry->command_handler();
  constexpr int kRounds = 15;
  constexpr int kCalls = 200;
  std::vector<double> through_handler, bare_pair, ratios;
  std::string reply_text;
  // Round -1 runs both halves to warm caches and the store, then skips recording.
  for (int round = -1; round < kRounds; ++round) {  // round -1 warms up, untimed
    auto begin = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      // Alternating true and false makes every call change the stored value, as the bare pair
      // does. Each reply overwrites reply_text.
      handler(commands::Invocation{"change_ptt_setting", commands::Args{{"enabled", i % 2 == 0}}, "main",
                                   text_reply(reply_text)});
    }
    auto middle = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      auto s = settings::get_settings(store);
      s.push_to_talk = i % 2 == 0;
      settings::write_settings(store, s);
    }
    auto end = Clock::now();
    if (round < 0) continue;
    // Both halves are converted to microseconds per call, so their ratio compares like with like.
    double a = std::chrono::duration<double, std::micro>(middle - begin).count() / kCalls;
    double b = std::chrono::duration<double, std::micro>(end - middle).count() / kCalls;
    through_handler.push_back(a);
    bare_pair.push_back(b);
    // Each ratio pairs two back-to-back measurements, so machine drift between rounds affects both
    // sides alike.
    ratios.push_back(a / b);
  }
  std::printf("setter through invoke_handler: median %.1f us per call (min %.1f, max %.1f)\n", median(through_handler),
              *std::min_element(through_handler.begin(), through_handler.end()),
              *std::max_element(through_handler.begin(), through_handler.end()));
  std::printf("bare get_settings + write_settings: median %.1f us per pair (min %.1f, max %.1f)\n", median(bare_pair),
              *std::min_element(bare_pair.begin(), bare_pair.end()),
              *std::max_element(bare_pair.begin(), bare_pair.end()));
  std::printf("setter / bare pair: median of %d paired rounds %.2f (goal <= 1.50)\n", kRounds, median(ratios));
}

void setters_at_sixty_per_second(platform::AppState& state) {
  auto loop = std::make_shared<platform::GlibMainLoop>();
  // This is the same state as the first figure, with a GLib main loop added under MainLoop.
  state.manage<platform::MainLoop>(loop);
  auto registry = commands::make_app_command_registry(state);
  auto handler = registry->command_handler();

  // What the page sends, as text: a mix of the setters a settings screen calls.
  const std::vector<std::string> messages = {
      R"({"cmd":"change_ptt_setting","args":{"enabled":true}})",
      R"({"cmd":"change_audio_feedback_volume_setting","args":{"volume":0.7}})",
      R"({"cmd":"set_selected_output_device","args":{"deviceName":"Desk Speakers"}})",
      R"({"cmd":"change_word_correction_threshold_setting","args":{"threshold":0.18}})",
      R"({"cmd":"change_ptt_setting","args":{"enabled":false}})",
      R"({"cmd":"set_clamshell_microphone","args":{"deviceName":"default"}})"};
  // 300 calls at 16.667 ms apart take about 5 s.
  constexpr int kCalls = 300;  // five seconds at 60 a second
  std::atomic<int> answered{0};
  std::atomic<int> failed{0};
  double cpu_begin = 0, cpu_end = 0;
  Clock::time_point wall_begin, wall_end;

  (void)loop->post([&] {
    cpu_begin = thread_cpu_seconds();
    wall_begin = Clock::now();
  });
  std::jthread page([&] {
    // Absolute deadlines keep sleep overshoot from piling up, so message i falls due at about (i +
    // 1) × 16.667 ms after start.
    auto next = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
      const std::string text = messages[static_cast<std::size_t>(i) % messages.size()];
      // The bridge delivers each message on the main thread.
      (void)loop->post([&, text] {
        auto message = nlohmann::json::parse(text);
        // The reply string lives only until this task ends, so a call counts as failed unless its
        // settlement arrives before handler returns.
        auto reply = std::make_shared<std::string>();
        bool handled = handler(commands::Invocation{message.at("cmd").get<std::string>(), message.at("args"), "main",
                                                    text_reply(*reply)});
        // rfind with position 0 is a prefix test. An empty reply or an error reply both count as
        // failed.
        if (!handled || reply->rfind("{\"ok\":", 0) != 0) ++failed;
        ++answered;
      });
    }
    (void)loop->post([&] {
      cpu_end = thread_cpu_seconds();
      wall_end = Clock::now();
      loop->exit(0);
    });
  });
  // run blocks the main thread and dispatches each posted task until exit is called.
  loop->run();
  page.join();
  const double wall = std::chrono::duration<double>(wall_end - wall_begin).count();
  const double cpu = cpu_end - cpu_begin;
  // Busy share is CPU over wall time. For example, 0.5 s of CPU over 5 s prints 10 %.
  std::printf("60 setter calls a second: %d answered (%d failed) in %.2f s; main thread %.1f ms CPU, %.2f %% busy "
              "(goal < 20 %%), %.1f us per call\n",
              answered.load(), failed.load(), wall, cpu * 1e3, 100.0 * cpu / wall, cpu * 1e6 / answered.load());
}

}  // namespace

int main() {
  BenchDir dir;
  auto store = platform::JsonFileStore::open(dir.path / "settings_store.json");
  platform::AppState state;
  // The store and an event hub are registered before either test builds a registry from state.
  state.manage<platform::Store>(store);
  state.manage<platform::Events>(std::make_shared<platform::EventHub>());
  // Writing the defaults first starts both figures from the same settings.
  settings::write_settings(*store, settings::default_settings());
  setter_against_bare_pair(state, *store);
  setters_at_sixty_per_second(state);
  (void)store->flush();
  return 0;
}
