// The cost of logging (a record both filters reject; an accepted file line
// from 8 threads) and of a second launch, from exec of `murmel --cancel` to
// the running instance's handler.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/linux/unix_single_instance.h"
#include "util/log.h"
#include "util/log_file_sink.h"
#include "util/log_filter.h"

namespace {

namespace fs = std::filesystem;

// Removed when the benchmark ends.
struct BenchDir {
  // The process id in the name keeps two benchmark runs at the same time from sharing or removing
  // each other's directory.
  fs::path path = fs::temp_directory_path() / ("murmel-app-bench-" + std::to_string(::getpid()));
  BenchDir() { fs::create_directories(path); }
  ~BenchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor that runs
    // at program exit.
    fs::remove_all(path, ec);
  }
};

fs::path bench_dir() {
  // A function-local static creates the directory on the first call, shares it with every
  // benchmark, and removes it when the program exits.
  static const BenchDir dir;
  return dir.path;
}

// The program's set-up: console "murmel_lib=warn", the file sink.
void install_logging() {
  // The lambda runs once even when the eight threads of BM_AcceptedFileLine call install_logging
  // at the same moment, so the sink and filters are never added twice.
  static const bool done = [] {
    auto console = std::make_shared<const murmel::log::ConsoleFilter>(
        murmel::log::ConsoleFilter::from_value(std::string("murmel_lib=warn")));
    auto sink = murmel::log::LogFileSink::open(bench_dir() / "murmel.log", 1'000'000'000);
    murmel::log::add_sink(*sink);
    murmel::log::install_filters(console);
    return true;
  }();
  (void)done;
}

void BM_RecordRejectedByBothFilters(benchmark::State& state) {
  install_logging();
  // The file level is stored on every run because BM_AcceptedFileLine stores a different value
  // into the same shared atomic within this one process.
  murmel::log::file_log_level().store(3);
  int value = 42;
  for (auto _ : state) {
    murmel::log::debug("murmel_lib::managers::model", "rejected {} {}", value, "text");
    // This keeps the compiler from treating the loop body as having no effect.
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_RecordRejectedByBothFilters);

void BM_AcceptedFileLine(benchmark::State& state) {
  install_logging();
  murmel::log::file_log_level().store(5);
  // All eight threads run this loop against the one shared sink, so the time includes their
  // contention for it.
  for (auto _ : state) murmel::log::info("murmel_lib::managers::model", "accepted line {} of {}", 7, "a model");
  state.SetItemsProcessed(state.iterations());
}
// UseRealTime reports wall time, which includes threads waiting on each other.
BENCHMARK(BM_AcceptedFileLine)->Threads(8)->UseRealTime();

// One running instance in this process; each iteration execs a real
// `murmel --cancel` that hands itself over to it.
void BM_SecondLaunchToHandler(benchmark::State& state) {
  const auto root = bench_dir() / "user";
  for (const char* f : {"home", "data", "runtime"}) fs::create_directories(root / f);
  // owner_all leaves the runtime directory readable, writable and searchable by the owner only.
  fs::permissions(root / "runtime", fs::perms::owner_all);
  std::mutex mutex;
  std::condition_variable arrived;
  std::chrono::steady_clock::time_point handled;
  bool got = false;
  murmel::platform::linux_impl::UnixSingleInstance layer("com.murmel.app", root / "runtime" / "com.murmel.app");
  auto claim = layer.claim({{}, "/"}, [&](murmel::platform::LaunchRequest) {
    std::lock_guard lock(mutex);
    handled = std::chrono::steady_clock::now();
    got = true;
    arrived.notify_all();
  });
  // If the claim fails or holds no guard, the handler may never run, so the benchmark is skipped.
  if (!claim.ok() || !claim->guard) {
    state.SkipWithError("cannot take the guard");
    return;
  }
  const std::string binary = fs::path(MURMEL_BINARY_DIR) / "murmel";
  // XDG_RUNTIME_DIR is the same directory that holds the layer's path above.
  std::vector<std::string> env = {"HOME=" + (root / "home").string(), "XDG_DATA_HOME=" + (root / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (root / "runtime").string(), "MURMEL_LOG=off"};
  std::vector<char*> cenv;
  // cenv points into the strings of env, so env must not change while posix_spawn can still read
  // it.
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  std::string arg0 = binary, arg1 = "--cancel";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      // The flag is cleared before the spawn so the previous iteration's arrival cannot satisfy
      // this wait.
      got = false;
    }
    // The clock starts before posix_spawn, so the figure includes process start and exec.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, cenv.data()) != 0) {
      state.SkipWithError("cannot start murmel");
      return;
    }
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups. The 30 s limit turns a lost launch into a skip
    // instead of a hang.
    if (!arrived.wait_for(lock, std::chrono::seconds(30), [&] { return got; })) {
      state.SkipWithError("the launch never arrived");
      return;
    }
    // Only spawn-to-handler time is reported. Reaping the child afterwards is left out.
    state.SetIterationTime(std::chrono::duration<double>(handled - start).count());
    lock.unlock();
    int status;
    // Reaping each child before the next spawn leaves no zombie processes and only one child alive
    // at a time.
    waitpid(pid, &status, 0);
  }
}
// A fixed count of 20, because each iteration starts a whole process.
BENCHMARK(BM_SecondLaunchToHandler)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
