// ModelManager::download_model and the extraction of a folder model.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "models/archive_extractor.h"
#include "models/download_progress.h"
#include "models/http_status.h"
#include "models/model_manager.h"
#include "util/log.h"
#include "util/scope_guard.h"

namespace murmel::models {

namespace fs = std::filesystem;

namespace {

// Download messages go to the model log target.
constexpr const char* kDownloadLog = kModelLogTarget;

// An error while checking counts as no folder.
bool is_folder_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Turns an errno value into its text through the generic category.
std::string os_error(int err) { return std::error_code(err, std::generic_category()).message(); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Closes the file, reporting a failed final write.
util::Status close_file(File& file) {
  // The pointer is released before fclose, so the unique_ptr cannot close it a second time. An
  // fclose failure, such as a final write that could not be flushed, becomes the error.
  if (!file) return util::ok();
  std::FILE* f = file.release();
  if (std::fclose(f) != 0) return util::fail(os_error(errno));
  return util::ok();
}

// What the response to one request tells the download to do next.
enum class Next { Body, Restart, AlreadyComplete, Cancelled, Fail };

// A 206 that starts at `offset` and runs to the end of a file of known size.
bool reaches_the_end_from(const std::optional<ContentRange>& range, std::uint64_t offset) {
  return range && range->first == offset && range->last && range->complete && *range->last + 1 == *range->complete;
}

}  // namespace

// Erases the cancel flag only if it is this task's own pointer, so a registration made later by
// another download of the same id is left alone. Running it twice is harmless: the second run
// finds the flag gone.
void ModelManager::end_download(const std::string& model_id, const CancelFlag& flag) {
  set_downloading(model_id, false);
  {
    std::lock_guard lock(cancel_mutex_);
    if (auto it = cancel_flags_.find(model_id); it != cancel_flags_.end() && it->second == flag) {
      cancel_flags_.erase(it);
    }
  }
  set_extracting(model_id, false);
}

// Registers one download per model, resumes from any partial file with a Range request, and
// streams the body into it. It then checks the size against the announced total and moves the file
// into place, or extracts it for a folder model. The guard undoes the registration and the
// downloading and extracting marks on every return.
util::Status ModelManager::download_model(const std::string& model_id) {
  auto found = get_model_info(model_id);
  if (!found) return util::fail("Model not found: " + model_id);
  // A copy, so the entry cannot change while the download runs.
  const ModelInfo entry = *found;
  if (!entry.url) return util::fail("No download URL for model");
  const std::string url = *entry.url;

  // The task's own registration: one download per model at a time.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(cancel_mutex_);
    // A second call for the same id while one runs fails here, before any file is touched.
    if (cancel_flags_.contains(model_id)) return util::fail("Model is already being downloaded: " + model_id);
    cancel_flags_.emplace(model_id, flag);
  }
  util::ScopeGuard ended([&] { end_download(model_id, flag); });

  const fs::path model_path = models_dir_ / entry.filename;
  const fs::path partial_path = models_dir_ / (entry.filename + ".partial");
  std::error_code ec;

  // A model already in place gives success with no request; a stale partial file beside it is
  // removed.
  if (is_installed(entry, model_path)) {
    fs::remove(partial_path, ec);
    update_download_status();
    return util::ok();
  }

  std::uint64_t offset = 0;
  if (!fs::exists(partial_path, ec)) {
    log::info(kDownloadLog, "Starting fresh download of model {} from {}", model_id, url);
  } else {
    std::uintmax_t size = fs::file_size(partial_path, ec);
    if (ec) return util::fail(ec.message());
    log::info(kDownloadLog, "Resuming download of model {} from byte {}", model_id, size);
    // A partial file of 1000 bytes makes every request ask "bytes=1000-", and the received bytes
    // are appended to it.
    offset = size;
  }
  set_downloading(model_id, true);

  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;
  File file;
  ProgressThrottle throttle(options_.clock);
  auto progress = [&](bool last) {
    // With 250 of 1000 bytes downloaded, the percentage is 25.0. With no announced total, it is 0
    // until the final event, which reports 100.
    double percentage = total != 0 ? static_cast<double>(downloaded) / static_cast<double>(total) * 100.0
                                   : (last ? 100.0 : 0.0);
    emit(kDownloadProgressEvent, DownloadProgress{model_id, downloaded, total, percentage}.to_json());
  };

  Next next = Next::Body;
  std::string failure;
  HttpGet::Handlers handlers;
  // HttpGet polls this before each piece and about once a second while nothing arrives, so
  // cancel_download takes effect even on a stalled connection.
  handlers.cancelled = [&] { return flag->load(); };
  handlers.on_head = [&](const HttpResponseHead& head) {
    // A cancel or a deletion while the request was pending: the files are
    // not to be touched again.
    if (flag->load()) {
      next = Next::Cancelled;
      return HttpGet::Verdict::Stop;
    }
    // A part of the file is no model, whatever its length says; a fresh
    // download asked for the whole of it.
    if (head.status == 206 && offset == 0 && !reaches_the_end_from(head.content_range, 0)) {
      failure = "Failed to download model: the server sent only part of the file";
      next = Next::Fail;
      return HttpGet::Verdict::Stop;
    }
    if (offset != 0) {
      // A 200 to a range request is the whole file, which cannot be appended to the partial one,
      // so the attempt stops and is retried from scratch.
      if (head.status == 200) {
        log::warn(kDownloadLog, "Server doesn't support range requests for model {}, restarting download", model_id);
        next = Next::Restart;
        return HttpGet::Verdict::Stop;
      }
      if (head.status == 206) {
        // Only a part that starts where the partial file ends, and runs to
        // the end of the file, can be appended.
        if (!reaches_the_end_from(head.content_range, offset)) {
          log::warn(kDownloadLog, "Server answered the range request for model {} with another range, restarting download",
                    model_id);
          next = Next::Restart;
          return HttpGet::Verdict::Stop;
        }
      } else if (head.status == 416) {
        // The partial file may already hold the whole model.
        if (head.content_range && !head.content_range->first && head.content_range->complete == offset) {
          total = offset;
          downloaded = offset;
          next = Next::AlreadyComplete;
        } else {
          log::warn(kDownloadLog, "Server refused the range request for model {}, restarting download", model_id);
          next = Next::Restart;
        }
        return HttpGet::Verdict::Stop;
      }
    }
    // Reached by any status outside 2xx, including a 416 to a fresh download, and by a resumed
    // request that got neither 200, 206 nor 416.
    if (head.status < 200 || head.status > 299) {
      failure = "Failed to download model: HTTP " + status_text(head.status);
      next = Next::Fail;
      return HttpGet::Verdict::Stop;
    }
    if (head.status == 206)
      total = *head.content_range->complete;
    else
      total = offset + head.content_length.value_or(0);
    downloaded = offset;
    // "ab" appends to the partial file when resuming; "wb" truncates it on a fresh start.
    file.reset(std::fopen(partial_path.c_str(), offset != 0 ? "ab" : "wb"));
    if (!file) {
      failure = os_error(errno);
      next = Next::Fail;
      return HttpGet::Verdict::Stop;
    }
    // Each piece goes to the file as it arrives: what a cancel or a crash
    // leaves is exactly what was received.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    progress(false);
    // Marks the first event as sent, so the throttle lets the next one go only after a full
    // interval.
    throttle.sent();
    return HttpGet::Verdict::Continue;
  };
  handlers.on_data = [&](std::span<const char> piece) {
    // A short write, such as a full disk, stops the transfer and reports errno's text.
    if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) {
      failure = os_error(errno);
      next = Next::Fail;
      return HttpGet::Verdict::Stop;
    }
    downloaded += piece.size();
    if (throttle.due()) progress(false);
    return HttpGet::Verdict::Continue;
  };

  HttpGet::Result result;
  // Allows at most one restart. A second Restart verdict breaks out of the loop and is reported as
  // a range failure.
  for (int attempt = 0;; ++attempt) {
    std::optional<std::string> range;
    if (offset != 0) range = "bytes=" + std::to_string(offset) + "-";
    // Reset before each attempt, so a verdict from an earlier attempt is not read as this one's.
    next = Next::Body;
    result = HttpGet::perform(url, range, options_.http, handlers);
    if (result.outcome == HttpGet::Outcome::Stopped && next == Next::Restart && attempt == 0) {
      // Starts over from byte 0 with no Range header; total is cleared, so the next head sets it
      // anew.
      fs::remove(partial_path, ec);
      offset = 0;
      total = 0;
      continue;
    }
    break;
  }

  switch (result.outcome) {
    // A cancel returns success and keeps the partial file, so the next download resumes from its
    // size.
    case HttpGet::Outcome::Cancelled: {
      (void)close_file(file);  // keeps what was written for the next resume
      log::info(kDownloadLog, "Download cancelled for: {}", model_id);
      return util::ok();
    }
    case HttpGet::Outcome::Failed:
      (void)close_file(file);
      return util::fail(result.error);
    case HttpGet::Outcome::Stopped:
      (void)close_file(file);
      if (next == Next::Cancelled) {
        log::info(kDownloadLog, "Download cancelled for: {}", model_id);
        return util::ok();
      }
      if (next == Next::Fail) return util::fail(failure);
      // Only Restart is left here: the restart already taken was refused again.
      if (next != Next::AlreadyComplete) return util::fail("Failed to download model: the server did not honour the range request");
      break;
    case HttpGet::Outcome::Completed:
      break;
  }

  // The final event always goes out, even if the throttle would not yet allow one.
  progress(true);
  // Closed before the size check and the rename, so every byte is flushed to disk first.
  if (auto closed = close_file(file); !closed) return closed;

  if (total != 0) {
    std::uintmax_t size = fs::file_size(partial_path, ec);
    if (ec) return util::fail(ec.message());
    // A size that does not match the total removes the partial file, so the next attempt starts
    // fresh and does not resume from bad data.
    if (size != total) {
      fs::remove(partial_path, ec);
      return util::fail("Download incomplete: expected " + std::to_string(total) + " bytes, got " +
                        std::to_string(size) + " bytes");
    }
  }

  if (!entry.is_directory) {
    // A folder of the model's name is not the model; the file takes its place.
    if (is_folder_at(model_path)) fs::remove_all(model_path, ec);
    // The partial file is renamed into place; a failed rename leaves it to be resumed.
    fs::rename(partial_path, model_path, ec);
    if (ec) return util::fail(ec.message());
  } else if (auto extracted = extract_model(entry, partial_path); !extracted) {
    return extracted;
  }

  {
    // Updates the cached entry directly, so callers see it as downloaded without a rescan.
    std::lock_guard lock(available_models_mutex_);
    if (auto it = available_models_.find(model_id); it != available_models_.end()) {
      it->second.is_downloaded = true;
      it->second.is_downloading = false;
      it->second.partial_size = 0;
    }
  }
  // Clears the downloading mark and the registration before the complete event, so a listener that
  // starts a new download of this id is not turned away as a duplicate.
  end_download(model_id, flag);
  emit(kDownloadCompleteEvent, model_id);
  log::info(kDownloadLog, "Successfully downloaded model {} to {}", model_id, model_path.string());
  return util::ok();
}

// Unpacks the archive into a separate working folder and only then replaces the model folder. An
// extraction failure never removes a model already in place.
util::Status ModelManager::extract_model(const ModelInfo& entry, const fs::path& partial_path) {
  const std::string& model_id = entry.id;
  set_extracting(model_id, true);
  emit(kExtractionStartedEvent, model_id);
  log::info(kDownloadLog, "Extracting archive for directory-based model: {}", model_id);

  const fs::path extracting_path = models_dir_ / (entry.filename + ".extracting");
  const fs::path final_path = models_dir_ / entry.filename;
  std::error_code ec;
  // Clears whatever an earlier extraction left; only the error from creating the folder is
  // checked.
  fs::remove_all(extracting_path, ec);
  fs::create_directories(extracting_path, ec);
  if (ec) return util::fail(ec.message());

  // On failure the working folder is removed and an extraction-failed event carries the text. The
  // archive stays at partial_path.
  if (auto extracted = extract_tar_gz(partial_path, extracting_path); !extracted) {
    std::string message = "Failed to extract archive: " + extracted.error();
    fs::remove_all(extracting_path, ec);
    set_extracting(model_id, false);
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["error"] = message;
    payload["model_id"] = model_id;
    emit(kExtractionFailedEvent, payload);
    return util::fail(message);
  }

  std::vector<fs::path> folders;
  fs::directory_iterator it(extracting_path, ec);
  if (ec) return util::fail(ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    std::error_code entry_ec;
    // Only real folders count; a link to a folder, or an entry whose status cannot be read, does
    // not.
    if (it->symlink_status(entry_ec).type() == fs::file_type::directory && !entry_ec) folders.push_back(it->path());
  }
  if (ec) return util::fail(ec.message());

  auto clear_final = [&]() -> util::Status {
    if (fs::exists(final_path, ec)) {
      fs::remove_all(final_path, ec);
      // On this return and the other early returns from here on, the extracting mark stays set
      // until the guard's end_download clears it.
      if (ec) return util::fail(ec.message());
    }
    return util::ok();
  };
  // An archive holding one folder and a loose file installs that folder as the model and drops the
  // file. Zero or several folders install the whole working folder.
  if (folders.size() == 1) {
    // One top folder (of any name) is the model; loose files beside it go.
    if (auto cleared = clear_final(); !cleared) return cleared;
    fs::rename(folders.front(), final_path, ec);
    if (ec) return util::fail(ec.message());
    fs::remove_all(extracting_path, ec);
  } else {
    if (auto cleared = clear_final(); !cleared) return cleared;
    fs::rename(extracting_path, final_path, ec);
    if (ec) return util::fail(ec.message());
  }

  log::info(kDownloadLog, "Successfully extracted archive for model: {}", model_id);
  set_extracting(model_id, false);
  emit(kExtractionCompletedEvent, model_id);
  // The archive is removed only after the model is in place.
  fs::remove(partial_path, ec);
  return util::ok();
}

}  // namespace murmel::models
