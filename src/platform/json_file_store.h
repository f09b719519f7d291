#pragma once
// JsonFileStore: the production Store. The whole store is one JSON object in
// one file, read once when the store is opened and written atomically
// (temporary file in the same folder, flush, rename) after a quiet period
// that restarts with every change, and once more when the store goes away.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/store.h"
#include "util/clock.h"

namespace murmel::platform {

struct JsonFileStoreOptions {
  std::shared_ptr<util::Clock> clock = util::system_clock();
  // Quiet period after the last change before the file is written.
  util::Clock::duration save_delay = std::chrono::milliseconds(100);
  // Called after the temporary file has been written and flushed, just before
  // it replaces the store's file. An error ends that save there, as a crash
  // or a full disk would (tests use it to cut a save short).
  std::function<util::Status(const std::filesystem::path& temp_file)> before_replace;
};

class JsonFileStore final : public Store {
 public:
  // Reads the file at `path` (absolute). A missing file, or one that is not a
  // JSON object, gives an empty store; a damaged one is first copied to
  // "<file>.bad". A file that exists but cannot be read (an I/O error) also
  // gives an empty store, which then never saves over that file.
  static std::shared_ptr<JsonFileStore> open(std::filesystem::path path, JsonFileStoreOptions options = {});

  ~JsonFileStore() override;  // flushes pending changes
  JsonFileStore(const JsonFileStore&) = delete;
  JsonFileStore& operator=(const JsonFileStore&) = delete;

  const std::filesystem::path& path() const override;
  std::optional<Value> get(std::string_view key) const override;
  void set(std::string_view key, Value value) override;
  void update(std::string_view key, const Change& change) override;
  util::Status keep_bad_copy() override;
  util::Status flush() override;

  // Number of completed file writes so far.
  std::uint64_t saves() const;
  // Waits (real time, at most `timeout`) until at least `n` writes completed.
  bool wait_for_saves(std::uint64_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  struct PrivateTag {};

 public:
  JsonFileStore(PrivateTag, std::filesystem::path path, JsonFileStoreOptions options);

 private:
  void load();
  void saver_loop(std::stop_token stop);
  util::Status save_now();
  util::Status write_file(const std::string& text);

  const std::filesystem::path path_;
  const JsonFileStoreOptions options_;

  // Held across each set and update, so that read-change-write sequences
  // do not interleave. Taken before mutex_.
  mutable std::recursive_mutex update_mutex_;
  // Held while the file is written; taken before mutex_.
  std::mutex file_mutex_;

  mutable std::mutex mutex_;  // guards everything below
  mutable std::condition_variable_any changed_;
  Value values_ = Value::object();
  bool dirty_ = false;       // changes not yet in the file
  bool scheduled_ = false;   // the saver should write at the deadline
  std::uint64_t generation_ = 0;  // counts sets, restarts the saver's wait
  util::Clock::time_point last_change_{};
  std::optional<std::string> unreadable_;  // why the file must not be saved over
  std::uint64_t saves_ = 0;

  std::jthread saver_;  // last member: started after, stopped before the rest
};

}  // namespace murmel::platform
