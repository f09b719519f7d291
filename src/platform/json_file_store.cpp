/*
 * Keeps one JSON object in memory under mutex_ and writes it to a single file. The constructor
 * loads the file and then starts a saver thread. That thread sleeps until set() schedules a save,
 * waits until save_delay has passed with no further change, and then calls save_now; flush and the
 * destructor call save_now directly. save_now serializes the object under mutex_, writes it
 * outside that lock under file_mutex_ through write_atomically, and marks the store dirty again if
 * the write fails. unreadable_, once set, blocks every save.
 */
#include "platform/json_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "util/log.h"

namespace murmel::platform {
namespace {

constexpr const char* kLogTarget = "murmel_lib::store";

std::string errno_text(int err) { return std::strerror(err); }

// Closes the descriptor at scope end unless fd was set to -1 to take it over.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole file, or the reason it could not be read.
util::Result<std::string> read_file(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor out of child processes.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return util::fail(errno_text(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return util::fail(errno_text(errno));
  // A folder opens read-only without error, so it is caught here and reported as EISDIR.
  if (S_ISDIR(st.st_mode)) return util::fail(errno_text(EISDIR));
  std::string text;
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried instead of failing the load.
      if (errno == EINTR) continue;
      return util::fail(errno_text(errno));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// write may accept fewer bytes than asked for, so the loop keeps writing from the offset reached
// and retries when interrupted.
util::Status write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::fail(errno_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Writes `text` to a temporary file beside `target`, flushes it to disk and
// renames it over `target`, so that the target holds either the old or the
// new content, never a part of it.
util::Status write_atomically(const std::filesystem::path& target, const std::string& text,
                              const std::function<util::Status(const std::filesystem::path&)>& before_replace) {
  // Together with the process id, the counter gives each call its own temporary name; for example,
  // the first call in process 1234 writes "store.json.1234-0.tmp".
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  const auto folder = target.parent_path();
  // An empty parent means the current directory, which is used without being created.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return util::fail("cannot create folder: " + ec.message());

  auto temp = target;
  temp += "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  bool keep_temp = false;
  auto remove_temp = [&] {
    if (!keep_temp) ::unlink(temp.c_str());
  };

  {
    // O_EXCL makes the open fail if the name already exists, instead of writing into an existing
    // file.
    Fd file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    if (file.fd < 0) return util::fail("cannot create temporary file: " + errno_text(errno));
    auto status = write_all(file.fd, text);
    // fsync runs before the rename, so the data is on disk before the target name points to it.
    if (status && ::fsync(file.fd) != 0) status = util::fail(errno_text(errno));
    // The descriptor is taken out of Fd so that an error from close can be seen and reported.
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && status) status = util::fail(errno_text(errno));
    if (!status) {
      remove_temp();
      return std::move(status).with_prefix("cannot write temporary file: ");
    }
  }
  // A failing hook removes the temporary file and leaves the target exactly as it was.
  if (before_replace) {
    auto status = before_replace(temp);
    if (!status) {
      remove_temp();
      return status;
    }
  }
  // rename replaces the target in one step only within a single file system, which is why the
  // temporary file sits beside the target.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    remove_temp();
    return util::fail("cannot replace the file: " + errno_text(err));
  }
  keep_temp = true;
  // The rename itself reaches the disk with the folder's entry.
  Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // Failure to open or sync the folder is not reported; the save still counts as done.
  if (dir.fd >= 0) ::fsync(dir.fd);
  return {};
}

}  // namespace

// make_shared needs a public constructor; PrivateTag keeps callers outside the class from calling
// it.
std::shared_ptr<JsonFileStore> JsonFileStore::open(std::filesystem::path path, JsonFileStoreOptions options) {
  return std::make_shared<JsonFileStore>(PrivateTag{}, std::move(path), std::move(options));
}

JsonFileStore::JsonFileStore(PrivateTag, std::filesystem::path path, JsonFileStoreOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
  load();
  // The saver starts only after load, so it never sees a half-loaded state.
  saver_ = std::jthread([this](std::stop_token stop) { saver_loop(stop); });
}

// The saver is stopped and joined first, so the final flush is the last write to the file.
JsonFileStore::~JsonFileStore() {
  saver_.request_stop();
  if (saver_.joinable()) saver_.join();
  (void)flush();  // logged inside
}

void JsonFileStore::load() {
  std::error_code ec;
  auto status = std::filesystem::symlink_status(path_, ec);
  // A missing file leaves the store empty with saves allowed; any other status error sets
  // unreadable_, which blocks saves.
  if (ec || status.type() == std::filesystem::file_type::not_found) {
    if (ec && ec != std::errc::no_such_file_or_directory) {
      unreadable_ = ec.message();
      log::error(kLogTarget, "Cannot read store file {}: {}; starting empty and not saving over it", path_.string(),
                 ec.message());
    }
    return;
  }
  auto text = read_file(path_);
  if (!text) {
    unreadable_ = text.error();
    log::error(kLogTarget, "Cannot read store file {}: {}; starting empty and not saving over it", path_.string(),
               text.error());
    return;
  }
  // Without exceptions, bad JSON gives a discarded value, which is not an object; valid JSON that
  // is not an object, such as an array or a number, takes the same path.
  auto parsed = nlohmann::json::parse(text.value(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
    values_ = std::move(parsed);
    return;
  }
  // Damaged: the next save replaces it, so keep what it held beside it.
  auto bad = path_;
  bad += ".bad";
  // write_atomically also replaces any older ".bad" file with this content.
  auto copied = write_atomically(bad, text.value(), nullptr);
  if (copied) {
    log::warn(kLogTarget, "Store file {} is not a JSON object; starting empty, its content is kept in {}",
              path_.string(), bad.string());
  } else {
    // Without a kept copy, unreadable_ stops every save, so the damaged original stays in place.
    unreadable_ = "its damaged content could not be kept: " + copied.error();
    log::error(kLogTarget, "Store file {} is not a JSON object and could not be copied to {}: {}; not saving over it",
               path_.string(), bad.string(), copied.error());
  }
}

const std::filesystem::path& JsonFileStore::path() const { return path_; }

// Returns a copy taken under mutex_, or nullopt for a missing key.
std::optional<Store::Value> JsonFileStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

// update_mutex_ is taken before mutex_, the order stated in the header. Bumping generation_ and
// last_change_ restarts the saver's quiet period, and the notification is sent after mutex_ is
// released.
void JsonFileStore::set(std::string_view key, Value value) {
  std::lock_guard update(update_mutex_);
  {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
    dirty_ = true;
    scheduled_ = true;
    ++generation_;
    last_change_ = options_.clock->now();
  }
  changed_.notify_all();
}

// update_mutex_ is recursive because set locks it again on the same thread. Holding it from get
// through set keeps any other set from landing between the read and the write. When change returns
// nullopt, the key is left alone.
void JsonFileStore::update(std::string_view key, const Change& change) {
  std::lock_guard update(update_mutex_);
  if (auto value = change(get(key))) set(key, std::move(*value));
}

// Holding file_mutex_ keeps a save from replacing the file while it is read and copied. A file
// that does not exist, or whose existence cannot be checked, counts as success.
util::Status JsonFileStore::keep_bad_copy() {
  std::lock_guard file(file_mutex_);
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return {};
  // Without the copy, the content that is about to be replaced must stay in
  // the file: the store keeps working in memory but never saves over it.
  auto keep_file = [&](util::Status status) {
    std::lock_guard lock(mutex_);
    unreadable_ = "its unreadable content could not be kept: " + status.error();
    return status;
  };
  auto text = read_file(path_);
  if (!text) return keep_file(util::fail("cannot read " + path_.string() + ": " + text.error()));
  auto bad = path_;
  bad += ".bad";
  auto status = write_atomically(bad, text.value(), nullptr);
  if (!status) return keep_file(std::move(status).with_prefix("cannot write " + bad.string() + ": "));
  log::warn(kLogTarget, "The unreadable content of {} is kept in {}", path_.string(), bad.string());
  return {};
}

// Returns success without writing when nothing has changed.
util::Status JsonFileStore::flush() { return save_now(); }

util::Status JsonFileStore::save_now() {
  std::lock_guard file(file_mutex_);
  std::string text;
  {
    std::lock_guard lock(mutex_);
    if (!dirty_) return {};
    if (unreadable_) {
      // Clearing scheduled_ stops the saver from waking for this change, while dirty_ stays set,
      // so every later flush fails again.
      scheduled_ = false;
      auto error = "Not saving over " + path_.string() + ", which could not be read: " + *unreadable_;
      log::error(kLogTarget, "{}", error);
      return util::fail(error);
    }
    // Texts that are not valid UTF-8 are written with replacement characters
    // rather than failing the whole save.
    text = values_.dump(2, ' ', false, Value::error_handler_t::replace);
    text += '\n';
    // Both flags are cleared before the write, so a set that arrives during the write marks the
    // store dirty again and schedules another save.
    dirty_ = false;
    scheduled_ = false;
  }
  auto status = write_atomically(path_, text, options_.before_replace);
  {
    std::lock_guard lock(mutex_);
    if (status) {
      ++saves_;
    } else {
      // scheduled_ is not set again, so the saver does not retry on its own.
      dirty_ = true;  // retried by the next change or flush
    }
  }
  // Wakes wait_for_saves callers and the saver.
  changed_.notify_all();
  if (!status) {
    status = std::move(status).with_prefix("Failed to save " + path_.string() + ": ");
    log::error(kLogTarget, "{}", status.error());
  }
  return status;
}

// Holds mutex_ except while saving; waits that take the stop token end as soon as a stop is
// requested.
void JsonFileStore::saver_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!scheduled_) {
      changed_.wait(lock, stop, [&] { return scheduled_; });
      continue;
    }
    // With save_delay 100 ms and a change at t=0, the deadline is t=100; a set at t=60 changes
    // generation_, and the next pass waits until t=160.
    const auto seen = generation_;
    const auto deadline = last_change_ + options_.save_delay;
    // A new change restarts the quiet period.
    bool changed = options_.clock->wait_until(lock, changed_, deadline, stop,
                                              [&] { return generation_ != seen || !scheduled_; });
    // A wake before the deadline with no change also loops back and waits again.
    if (changed || stop.stop_requested() || options_.clock->now() < deadline) continue;
    // save_now takes file_mutex_ before mutex_, so holding mutex_ here would reverse that order.
    lock.unlock();
    (void)save_now();  // logged inside
    lock.lock();
  }
}

std::uint64_t JsonFileStore::saves() const {
  std::lock_guard lock(mutex_);
  return saves_;
}

bool JsonFileStore::wait_for_saves(std::uint64_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Uses real time, not options_.clock.
  return changed_.wait_for(lock, timeout, [&] { return saves_ >= n; });
}

}  // namespace murmel::platform
