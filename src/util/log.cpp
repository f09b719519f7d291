/*
 * Keeps one process-wide registry of named spdlog loggers that all write into a single
 * distributing sink. A lock-free gate, enabled, decides whether a record can pass. Until
 * install_filters runs, the plain level from set_level decides; after that, the loggers pass
 * everything and the file and console filters decide. A live Capture adds a recording sink, opens
 * the gate and restores the earlier level when dropped.
 */
#include "util/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <atomic>
#include <map>
#include <shared_mutex>

#include "util/log_filter.h"

namespace murmel::log {
namespace {

// The gate's state: plain atomics, read without a lock on every record.
constinit std::atomic<int> g_captures{0};
// Null until install_filters runs, and in that case the plain level decides.
constinit std::atomic<const ConsoleFilter*> g_console{nullptr};
constinit std::atomic<int> g_plain_level{spdlog::level::info};

struct Registry {
  std::shared_mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  spdlog::level::level_enum level = spdlog::level::info;
};

Registry& registry() {
  static Registry* r = [] {
    auto* reg = new Registry();  // never destroyed: threads may log during exit
    // The distributing sink passes every level, so the loggers and the gate do all the filtering.
    reg->dist->set_level(spdlog::level::trace);
    // Packages that know nothing of the application log through spdlog's
    // default logger; it writes into the same sinks.
    auto fallback = std::make_shared<spdlog::logger>("", reg->dist);
    fallback->set_level(reg->level);
    spdlog::set_default_logger(fallback);
    return reg;
  }();
  return *r;
}

}  // namespace

bool enabled(std::string_view target, spdlog::level::level_enum level) {
  // While any Capture lives, every record passes, whatever its level or target.
  if (g_captures.load(std::memory_order_relaxed) > 0) return true;
  const ConsoleFilter* console = g_console.load(std::memory_order_acquire);
  if (!console) return level >= g_plain_level.load(std::memory_order_relaxed);
  return file_log_filter(level) || console->passes(target, level);
}

void install_filters(std::shared_ptr<const ConsoleFilter> console) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Kept for the rest of the process: records may be filtered until exit.
  static std::shared_ptr<const ConsoleFilter> kept;
  // Only the first call installs. Later calls are ignored, so the pointer published to g_console
  // stays valid.
  if (kept) return;
  kept = std::move(console);
  r.level = spdlog::level::trace;
  for (auto& [name, logger] : r.loggers) logger->set_level(r.level);
  spdlog::default_logger_raw()->set_level(r.level);
  // Release pairs with the acquire in enabled, so a reader sees the filter fully built.
  g_console.store(kept.get(), std::memory_order_release);
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& r = registry();
  {
    // The shared lock serves the common lookup. The exclusive path searches again because another
    // thread may have added the target between the two locks.
    std::shared_lock lock(r.mutex);
    auto it = r.loggers.find(target);
    if (it != r.loggers.end()) return it->second;
  }
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target), r.dist);
  logger->set_level(r.level);
  logger->flush_on(spdlog::level::warn);
  r.loggers.emplace(std::string(target), logger);
  return logger;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) { registry().dist->add_sink(std::move(sink)); }

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().dist->remove_sink(sink); }

void set_level(spdlog::level::level_enum level) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  g_plain_level.store(level, std::memory_order_relaxed);
  // After install_filters only the plain level is stored, and the loggers stay at trace.
  if (g_console.load(std::memory_order_relaxed)) return;  // the filters decide from now on
  r.level = level;
  for (auto& [name, logger] : r.loggers) logger->set_level(level);
  spdlog::default_logger_raw()->set_level(level);
}

class Capture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Record> snapshot() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // base_sink calls this under the same mutex_ that snapshot and clear take, so records are
    // never copied half-written.
    records_.push_back(Record{std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                              std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<Record> records_;
};

Capture::Capture() : sink_(std::make_shared<Sink>()) {
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The level from before the capture is saved so the destructor can restore it after lowering
    // to trace.
    previous_level_ = r.level;
  }
  set_level(spdlog::level::trace);
  g_captures.fetch_add(1, std::memory_order_relaxed);
  add_sink(sink_);
}

Capture::~Capture() {
  remove_sink(sink_);
  g_captures.fetch_sub(1, std::memory_order_relaxed);
  set_level(previous_level_);
}

std::vector<Record> Capture::records() const { return sink_->snapshot(); }

bool Capture::contains(spdlog::level::level_enum level, std::string_view text) const {
  for (const auto& rec : records())
    if (rec.level == level && rec.message.find(text) != std::string::npos) return true;
  return false;
}

bool Capture::contains(std::string_view text) const {
  for (const auto& rec : records())
    if (rec.message.find(text) != std::string::npos) return true;
  return false;
}

void Capture::clear() { sink_->clear(); }

}  // namespace murmel::log
