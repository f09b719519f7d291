/*
 * Exercises ModelManager downloads end to end against the local HTTPS server. Folder models arrive
 * as tar.gz and are unpacked, and file models are moved into place. Other tests cover resuming a
 * partial file through Range requests and each way a server can answer one, cancel and delete
 * during a waiting or stalled request, idle and size checks, redirects, certificate trust, hostile
 * archives, and the events each path emits. For the timed cases the download runs on a
 * ThreadPoolRuntime task, and the test polls files or server requests so its action lands at a
 * known point of the transfer. A last test checks the progress throttle against a manual clock.
 */
#include <gtest/gtest.h>

#include <future>

#include "download_fixture.h"
#include "models/download_progress.h"
#include "platform/thread_pool_runtime.h"
#include "util/log.h"

namespace murmel::models::testing {
namespace {

using Level = spdlog::level::level_enum;

// The event names with the runs of progress events folded into one.
std::vector<std::string> folded_names(const platform::fake::RecordingEvents& events) {
  // Only consecutive repeats of the progress event merge: progress, progress, extraction started,
  // progress becomes progress, extraction started, progress.
  std::vector<std::string> out;
  for (const auto& name : events.names()) {
    if (!out.empty() && out.back() == name && name == kDownloadProgressEvent) continue;
    out.push_back(name);
  }
  return out;
}

// Polls a condition for up to ten seconds.
template <typename Condition>
bool wait_until(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Returns as soon as the condition holds, checking every 5 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs a download as a task of the task runtime; the future holds its result.
std::future<util::Status> spawn_download(platform::TaskRuntime& runtime, ModelManager& manager,
                                         const std::string& id) {
  // The promise sits in a shared_ptr so the lambda can be copied; the manager is captured by
  // reference and must outlive the task.
  auto promise = std::make_shared<std::promise<util::Status>>();
  auto future = promise->get_future();
  runtime.spawn([promise, &manager, id] { promise->set_value(manager.download_model(id)); });
  return future;
}

TEST_F(DownloadTest, FolderModelUnpacksItsTopFolderWithEventsInOrder) {
  std::string encoder = pattern_bytes(150000, 1);
  std::string vocab = "a\nb\n";
  std::string archive = TarGzBuilder()
                            .file("README", "loose file, dropped")
                            .folder("parakeet")
                            .file("parakeet/encoder-model.int8.onnx", encoder)
                            .file("parakeet/vocab.txt", vocab)
                            .build();
  // The body is sent in 4096-byte pieces rather than at once.
  server.route(kArchivePath, Route{.body = archive, .piece = 4096});

  auto status = manager->download_model(kFolderId);
  ASSERT_TRUE(status) << status.error();

  // Only the contents of the single top folder end up under the model's name; the loose README at
  // the archive root is dropped.
  EXPECT_EQ(tree(models_dir()), (std::vector<std::string>{kFolderName, kFolderName + "/encoder-model.int8.onnx",
                                                          kFolderName + "/vocab.txt"}));
  EXPECT_TRUE(read_file(models_dir() / kFolderName / "encoder-model.int8.onnx") == encoder);
  EXPECT_EQ(folded_names(*events),
            (std::vector<std::string>{kDownloadProgressEvent, kExtractionStartedEvent, kExtractionCompletedEvent,
                                      kDownloadCompleteEvent}));
  auto p = progress();
  ASSERT_GE(p.size(), 2u);
  const std::string size = std::to_string(archive.size());
  // The first event reports 0 of the full archive size and the last reports the full size, with
  // percentages 0.0 and 100.0; dump compares exact JSON, key order included.
  EXPECT_EQ(p.front().dump(),
            R"({"model_id":"parakeet-tdt-0.6b-v3","downloaded":0,"total":)" + size + R"(,"percentage":0.0})");
  EXPECT_EQ(p.back().dump(), R"({"model_id":"parakeet-tdt-0.6b-v3","downloaded":)" + size + R"(,"total":)" +
                                 size + R"(,"percentage":100.0})");
  for (const char* e : {kExtractionStartedEvent, kExtractionCompletedEvent, kDownloadCompleteEvent}) {
    // Apart from progress, each event carries only the model id.
    EXPECT_EQ(events->payloads(e).at(0), kFolderId);
  }
  auto entry = manager->get_model_info(kFolderId);
  EXPECT_TRUE(entry->is_downloaded);
  EXPECT_FALSE(entry->is_downloading);
  EXPECT_EQ(entry->partial_size, 0u);
  EXPECT_FALSE(manager->download_running(kFolderId));
}

TEST_F(DownloadTest, ArchiveLayoutsDecideTheModelFolder) {
  // A single top folder, whatever its name, is lifted into the model folder; two top folders or
  // loose files are installed as they are.
  const struct {
    const char* what;
    TarGzBuilder archive;
    std::vector<std::string> installed;
  } cases[] = {
      {"two top folders", TarGzBuilder().file("a/x", "1").file("b/y", "2"), {"a", "a/x", "b", "b/y"}},
      {"files only", TarGzBuilder().file("x", "1").file("y", "2"), {"x", "y"}},
      {"one folder of any name", TarGzBuilder().file("whatever/x", "1"), {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(models_dir() / kFolderName);
    server.route(kArchivePath, Route{.body = c.archive.build()});
    ASSERT_TRUE(manager->download_model(kFolderId));
    EXPECT_EQ(tree(models_dir() / kFolderName), c.installed);
    // The +1 is the model folder itself, so no .partial file or extraction folder remains beside
    // it.
    EXPECT_EQ(tree(models_dir()).size(), c.installed.size() + 1);  // no partial or extraction folder left
  }
}

TEST_F(DownloadTest, FileModelIsMovedToItsName) {
  std::string body = pattern_bytes(100000);
  server.route(kFilePath, Route{.body = body});
  log::Capture log;
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
  EXPECT_FALSE(fs::exists(partial(kFileName)));
  EXPECT_TRUE(log.contains(Level::info,
                           "Successfully downloaded model tiny-file to " + (models_dir() / kFileName).string()));
  EXPECT_EQ(folded_names(*events), (std::vector<std::string>{kDownloadProgressEvent, kDownloadCompleteEvent}));
  // A fresh download sends no Range header.
  EXPECT_EQ(server.requests().at(0).range, std::nullopt);
}

TEST_F(DownloadTest, AnEmptyPartialFileIsFetchedWholeWithoutRange) {
  std::string body = pattern_bytes(5000);
  // An empty partial file counts as a resume from byte 0, yet the request goes out without Range.
  write_file(partial(kFileName), "");
  server.route(kFilePath, Route{.body = body});
  log::Capture log;
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_TRUE(log.contains(Level::info, "Resuming download of model tiny-file from byte 0"));
  EXPECT_EQ(server.requests().at(0).range, std::nullopt);
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
}

TEST_F(DownloadTest, DownloadCutHalfWayResumesToAnIdenticalFile) {
  std::string body = pattern_bytes(200000);
  // The connection is cut after 60000 body bytes, which stay in the partial file.
  server.route(kFilePath, Route{.body = body, .cut_after = 60000});
  auto failed = manager->download_model(kFileId);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  EXPECT_EQ(fs::file_size(partial(kFileName)), 60000u);
  EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloading);
  EXPECT_FALSE(manager->download_running(kFileId));
  EXPECT_EQ(events->count(kDownloadCompleteEvent), 0u);

  server.route(kFilePath, Route{.body = body});
  events->clear();
  log::Capture log;
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_TRUE(log.contains(Level::info, "Resuming download of model tiny-file from byte 60000"));
  // The resume asks for the rest from byte 60000, and its first progress event already counts
  // those bytes against the whole size of 200000.
  EXPECT_EQ(server.requests().back().range, "bytes=60000-");
  EXPECT_EQ(progress().front()["downloaded"], 60000);
  EXPECT_EQ(progress().front()["total"], 200000);
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
}

TEST_F(DownloadTest, ResumeRestartsFromZeroWhenTheServerAnswersAnotherRange) {
  std::string body = pattern_bytes(50000);
  // Each case starts from a partial file that is not a prefix of the body. The server answers the
  // range request with the whole body, with a Content-Range shifted by 10, or with a 416 naming a
  // size 5 bytes larger. Each answer must log its warning and restart the download.
  const struct {
    const char* what;
    Route route;
    const char* warning;
  } cases[] = {
      {"range ignored", Route{.body = body, .honour_range = false},
       "Server doesn't support range requests for model tiny-file, restarting download"},
      {"wrong Content-Range", Route{.body = body, .range_skew = 10}, "with another range, restarting download"},
      {"416 for another size",
       Route{.body = body,
             .status = 416,
             .status_only_with_range = true,
             .headers = {{"Content-Range", "bytes */" + std::to_string(body.size() + 5)}}},
       "Server refused the range request for model tiny-file, restarting download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(models_dir() / kFileName);
    write_file(partial(kFileName), "garbage that is not the start of the body");
    server.route(kFilePath, c.route);
    auto before = server.requests().size();
    log::Capture log;
    ASSERT_TRUE(manager->download_model(kFileId));
    EXPECT_TRUE(log.contains(Level::warn, c.warning));
    EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
    auto requests = server.requests();
    // Exactly two requests per case: the range request, then a whole-file request without Range;
    // the final file equals the body, so the garbage was discarded.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_TRUE(requests[before].range.has_value());
    EXPECT_FALSE(requests[before + 1].range.has_value());
  }
}

TEST_F(DownloadTest, APartialReplyToAWholeFileRequestIsInstalledOnlyWhenItHoldsTheWholeFile) {
  const std::string body = pattern_bytes(1000);
  // A whole-file request is answered with a forced Content-Range; only a range from 0 to the last
  // byte with a known total of 1000 installs the file.
  const struct {
    const char* content_range;
    std::string sent;
    bool installs;
  } cases[] = {
      {"bytes 0-999/1000", body, true},
      {"bytes 0-499/1000", body.substr(0, 500), false},  // truncated
      {"bytes 500-999/1000", body.substr(500), false},   // shifted
      {"bytes 0-999/*", body, false},                    // whole length unknown
      {"garbage", body, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_range);
    fs::remove(models_dir() / kFileName);
    // Rescans the models folder after the file is removed, so the manager's view matches the disk
    // before the next case.
    manager->update_download_status();
    server.route(kFilePath, Route{.body = c.sent, .forced_content_range = c.content_range});
    events->clear();
    auto status = manager->download_model(kFileId);
    if (c.installs) {
      ASSERT_TRUE(status) << status.error();
      EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
      continue;
    }
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Failed to download model: the server sent only part of the file");
    // A refused reply leaves neither a partial file nor a model behind.
    EXPECT_TRUE(tree(models_dir()).empty()) << ::testing::PrintToString(tree(models_dir()));
    EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloaded);
    EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloading);
    EXPECT_EQ(events->count(kDownloadCompleteEvent), 0u);
  }
}

TEST_F(DownloadTest, DeleteOrCancelDuringAPendingRequestTouchesNoFileAfterwards) {
  auto o = options();
  // A 60-second idle limit keeps the stall from ending the request on its own, so only delete or
  // cancel can end it.
  o.http.idle_limit = std::chrono::seconds(60);
  manager = make_manager(o);
  const std::string body = pattern_bytes(5000);
  // The server holds the request before sending its headers.
  server.route(kFilePath, Route{.body = body, .stall_before_head = true});
  platform::ThreadPoolRuntime runtime;

  // Deleted while the request waits for its answer: no partial file comes back.
  write_file(partial(kFileName), body.substr(0, 1000));
  auto deleted = spawn_download(runtime, *manager, kFileId);
  // Waiting until the server has seen the request puts the delete while the request waits for its
  // answer.
  ASSERT_TRUE(wait_until([&] { return server.requests().size() == 1; }));
  ASSERT_TRUE(manager->delete_model(kFileId));
  const std::size_t events_at_delete = events->names().size();
  server.release_stalls();
  ASSERT_EQ(deleted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A download ended by delete still returns success, and nothing is emitted after the delete.
  EXPECT_TRUE(deleted.get());
  EXPECT_TRUE(tree(models_dir()).empty()) << ::testing::PrintToString(tree(models_dir()));
  EXPECT_EQ(events->names().size(), events_at_delete) << ::testing::PrintToString(events->names());
  EXPECT_FALSE(manager->download_running(kFileId));

  // Cancelled the same way: the partial file stays as it was, for a resume.
  server.hold_stalls();
  // The stall is held again, so the second request waits like the first.
  write_file(partial(kFileName), body.substr(0, 1000));
  auto cancelled = spawn_download(runtime, *manager, kFileId);
  // The server's request list still holds the first request, hence 2.
  ASSERT_TRUE(wait_until([&] { return server.requests().size() == 2; }));
  manager->cancel_download(kFileId);
  const std::size_t events_at_cancel = events->names().size();
  server.release_stalls();
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(cancelled.get());
  // Cancel leaves the 1000-byte partial file exactly as it was, ready for a resume.
  EXPECT_TRUE(read_file(partial(kFileName)) == body.substr(0, 1000));
  EXPECT_EQ(events->names().size(), events_at_cancel) << ::testing::PrintToString(events->names());
}

TEST_F(DownloadTest, APathOfTheWrongKindCountsAsNotInstalledAndTheDownloadReplacesIt) {
  // A plain file sits at the folder model's path and a folder at the file model's path; the rescan
  // counts neither as installed.
  write_file(models_dir() / kFolderName, "a plain file where the model folder belongs");
  fs::create_directories(models_dir() / kFileName / "inside");  // a folder where the model file belongs
  manager->update_download_status();
  EXPECT_FALSE(manager->get_model_info(kFolderId)->is_downloaded);
  EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloaded);

  server.route(kArchivePath, Route{.body = TarGzBuilder().file("parakeet/vocab.txt", "a\n").build()});
  ASSERT_TRUE(manager->download_model(kFolderId));
  EXPECT_EQ(read_file(models_dir() / kFolderName / "vocab.txt"), "a\n");
  EXPECT_TRUE(manager->get_model_info(kFolderId)->is_downloaded);

  const std::string body = pattern_bytes(3000);
  server.route(kFilePath, Route{.body = body});
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
  EXPECT_TRUE(manager->get_model_info(kFileId)->is_downloaded);
  // One completion event per model.
  EXPECT_EQ(events->count(kDownloadCompleteEvent), 2u);
}

TEST_F(DownloadTest, DeleteRemovesAPathOfTheWrongKind) {
  write_file(models_dir() / kFolderName, "a plain file where the model folder belongs");
  fs::create_directories(models_dir() / kFileName / "inside");
  for (const std::string& id : {kFolderId, kFileId}) {
    SCOPED_TRACE(id);
    auto status = manager->delete_model(id);
    ASSERT_TRUE(status) << status.error();
  }
  // Delete removed both the plain file and the folder tree, and each delete emitted its event.
  EXPECT_TRUE(tree(models_dir()).empty()) << ::testing::PrintToString(tree(models_dir()));
  EXPECT_EQ(events->count(kModelDeletedEvent), 2u);
}

TEST_F(DownloadTest, A416ForTheWholeFileCompletesWithoutABody) {
  std::string body = pattern_bytes(30000);
  // The partial file already holds all 30000 bytes, and the 416 names that same size, so the
  // partial file is installed without a body.
  write_file(partial(kFileName), body);
  server.route(kFilePath, Route{.status = 416, .headers = {{"Content-Range", "bytes */30000"}}});
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(progress().back()["percentage"], 100.0);
  EXPECT_EQ(events->count(kDownloadCompleteEvent), 1u);
}

TEST_F(DownloadTest, HttpErrorsCarryTheReasonPhraseAndKeepThePartialFile) {
  // The error message carries the status code and its reason phrase.
  const struct {
    int status;
    const char* message;
  } cases[] = {{404, "Failed to download model: HTTP 404 Not Found"},
               {500, "Failed to download model: HTTP 500 Internal Server Error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    write_file(partial(kFileName), "first bytes");
    server.route(kFilePath, Route{.status = c.status});
    auto status = manager->download_model(kFileId);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.message);
    // An HTTP error leaves the partial file for a later resume.
    EXPECT_EQ(read_file(partial(kFileName)), "first bytes");
    EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloading);
    EXPECT_FALSE(manager->download_running(kFileId));
  }
}

TEST_F(DownloadTest, ABodyWithoutLengthReportsZeroUntilTheEnd) {
  std::string body = pattern_bytes(40000);
  // Chunked transfer gives no length, so every progress event but the last reports total 0 and
  // percentage 0.0.
  server.route(kFilePath, Route{.body = body, .chunked = true, .piece = 1000});
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
  auto p = progress();
  ASSERT_GE(p.size(), 2u);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    EXPECT_EQ(p[i]["total"], 0);
    // Comparing the dump text checks that the value is the float 0.0, not the integer 0.
    EXPECT_EQ(p[i]["percentage"].dump(), "0.0");
  }
  EXPECT_EQ(p.back()["percentage"].dump(), "100.0");
  EXPECT_EQ(p.back()["downloaded"], 40000);
}

TEST_F(DownloadTest, SizeCheckAgainstTheContentRangeTotalDeletesAShortFile) {
  std::string body = pattern_bytes(20000);
  // 1000 bytes already held plus 19000 received make 20000, short of the 20500 the Content-Range
  // total promises; the short result is deleted, partial file included.
  write_file(partial(kFileName), body.substr(0, 1000));
  // The range runs to the end of a 20500-byte file, but the body (and its
  // length) stops at 20000.
  server.route(kFilePath, Route{.body = body.substr(1000), .forced_content_range = "bytes 1000-20499/20500"});
  auto status = manager->download_model(kFileId);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Download incomplete: expected 20500 bytes, got 20000 bytes");
  EXPECT_FALSE(fs::exists(partial(kFileName)));
  EXPECT_FALSE(fs::exists(models_dir() / kFileName));
  EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloading);
}

TEST_F(DownloadTest, AStalledTransferEndsAfterTheIdleLimit) {
  // With the one-second idle limit, the silence after 30000 bytes ends the transfer; those bytes
  // stay for a resume.
  server.route(kFilePath, Route{.body = pattern_bytes(100000), .stall_after = 30000});
  auto status = manager->download_model(kFileId);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "No data received for 1 seconds, download stalled");
  EXPECT_EQ(fs::file_size(partial(kFileName)), 30000u);
  EXPECT_FALSE(manager->download_running(kFileId));
  EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloading);
}

TEST_F(DownloadTest, CancelWhileTheServerSendsNothingEndsTheDownloadAndKeepsThePartialFile) {
  auto o = options();
  o.http.idle_limit = std::chrono::seconds(60);
  manager = make_manager(o);
  std::string body = pattern_bytes(100000);
  server.route(kFilePath, Route{.body = body, .stall_after = 30000});
  platform::ThreadPoolRuntime runtime;
  // The transfer runs on a task so the test can cancel it while it waits for more data.
  auto download = spawn_download(runtime, *manager, kFileId);
  ASSERT_TRUE(wait_for_partial(kFileName, 30000));

  log::Capture log;
  manager->cancel_download(kFileId);
  // The cancelled event names the model and is expected as soon as cancel_download returns, before
  // the task is awaited.
  EXPECT_EQ(events->payloads(kDownloadCancelledEvent).at(0), kFileId);
  ASSERT_EQ(download.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A cancelled download returns success, not an error.
  EXPECT_TRUE(download.get());
  EXPECT_TRUE(log.contains(Level::info, "Cancellation flag set for: tiny-file"));
  EXPECT_TRUE(log.contains(Level::info, "Download cancelled for: tiny-file"));
  EXPECT_EQ(fs::file_size(partial(kFileName)), 30000u);
  EXPECT_FALSE(manager->download_running(kFileId));
  EXPECT_EQ(events->count(kDownloadCompleteEvent), 0u);

  server.route(kFilePath, Route{.body = body});
  ASSERT_TRUE(manager->download_model(kFileId));
  // The retry resumes from the 30000 bytes kept.
  EXPECT_EQ(server.requests().back().range, "bytes=30000-");
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);
}

TEST_F(DownloadTest, ASecondDownloadOfARunningOneIsRefusedEvenAfterARescan) {
  auto o = options();
  o.http.idle_limit = std::chrono::seconds(60);
  manager = make_manager(o);
  server.route(kFilePath, Route{.body = pattern_bytes(100000), .stall_after = 30000});
  platform::ThreadPoolRuntime runtime;
  auto first = spawn_download(runtime, *manager, kFileId);
  ASSERT_TRUE(wait_for_partial(kFileName, 30000));
  // After the rescan, is_downloading reads false for the running download, yet download_model
  // below still refuses a second one.
  manager->update_download_status();
  EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloading);

  auto second = manager->download_model(kFileId);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Model is already being downloaded: tiny-file");
  // Only the first download's request reached the server.
  EXPECT_EQ(server.requests().size(), 1u);

  server.release_stalls();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(fs::exists(models_dir() / kFileName));
}

TEST_F(DownloadTest, DeletingARunningDownloadStopsIt) {
  auto o = options();
  o.http.idle_limit = std::chrono::seconds(60);
  manager = make_manager(o);
  server.route(kFilePath, Route{.body = pattern_bytes(100000), .stall_after = 30000});
  platform::ThreadPoolRuntime runtime;
  auto download = spawn_download(runtime, *manager, kFileId);
  ASSERT_TRUE(wait_for_partial(kFileName, 30000));

  // Deleting mid-transfer ends the download with success, leaves no files and emits the deleted
  // event.
  ASSERT_TRUE(manager->delete_model(kFileId));
  EXPECT_EQ(events->payloads(kModelDeletedEvent).at(0), kFileId);
  ASSERT_EQ(download.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(download.get());
  EXPECT_TRUE(tree(models_dir()).empty()) << ::testing::PrintToString(tree(models_dir()));
  EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloaded);
  EXPECT_FALSE(manager->download_running(kFileId));
}

TEST_F(DownloadTest, RedirectsAreFollowedOnlyOverHttps) {
  std::string body = pattern_bytes(10000);
  server.route("/real.bin", Route{.body = body});
  // A redirect to another HTTPS path on the same server is followed.
  server.route(kFilePath, Route{.redirect_to = server.base_url() + "/real.bin"});
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_TRUE(read_file(models_dir() / kFileName) == body);

  fs::remove(models_dir() / kFileName);
  // The same path over plain http must be refused with an error naming the scheme, and neither a
  // partial nor a model file is written.
  server.route(kFilePath, Route{.redirect_to = "http://127.0.0.1:" + std::to_string(server.port()) + "/real.bin"});
  auto status = manager->download_model(kFileId);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("http"), std::string::npos) << status.error();
  EXPECT_FALSE(fs::exists(models_dir() / kFileName));
  EXPECT_FALSE(fs::exists(partial(kFileName)));
  EXPECT_FALSE(manager->download_running(kFileId));
}

TEST_F(DownloadTest, AServerOutsideTheTrustedAuthoritiesIsRefused) {
  auto o = options();
  o.http.ca_file.clear();  // the system's authorities do not know the test CA
  // A handshake slowed by a loaded machine is not to be taken for a stall.
  o.http.idle_limit = std::chrono::seconds(60);
  manager = make_manager(o);
  server.route(kFilePath, Route{.body = "x"});
  auto status = manager->download_model(kFileId);
  ASSERT_FALSE(status);
  // The refusal comes before a partial file exists.
  EXPECT_NE(status.error().find("certificate"), std::string::npos) << status.error();
  EXPECT_FALSE(fs::exists(partial(kFileName)));
  EXPECT_FALSE(manager->get_model_info(kFileId)->is_downloading);
}

TEST_F(DownloadTest, AnArchiveThatIsNotGzipFailsTheExtraction) {
  server.route(kArchivePath, Route{.body = "this is not gzip"});
  auto status = manager->download_model(kFolderId);
  ASSERT_FALSE(status);
  // rfind from 0 checks the message prefix.
  EXPECT_EQ(status.error().rfind("Failed to extract archive: ", 0), 0u) << status.error();
  EXPECT_EQ(folded_names(*events),
            (std::vector<std::string>{kDownloadProgressEvent, kExtractionStartedEvent, kExtractionFailedEvent}));
  auto failed = events->payloads(kExtractionFailedEvent).at(0);
  // The failed payload lists error before model_id, and the dump comparison depends on that order.
  EXPECT_EQ(failed.dump(), nlohmann::ordered_json({{"error", status.error()}, {"model_id", kFolderId}}).dump());
  // After a failed extraction, the downloaded archive stays as the .partial file.
  EXPECT_EQ(tree(models_dir()), std::vector<std::string>{kFolderName + ".partial"});
  EXPECT_FALSE(manager->get_model_info(kFolderId)->is_downloading);
}

TEST_F(DownloadTest, AHostileArchiveWritesNothingOutsideTheModelsFolder) {
  // One archive per hostile entry, each after a harmless one: the extraction
  // stops at the first, so each must be reached on its own.
  const std::string absolute = (paths.root() / "escaped").string();
  const struct {
    const char* what;
    TarGzBuilder archive;
  } cases[] = {
      {"name climbing out", TarGzBuilder().file("model/ok", "1").file("../../escaped", "x")},
      {"absolute name", TarGzBuilder().file("model/ok", "1").file(absolute, "x")},
      {"file through a link out", TarGzBuilder().file("model/ok", "1").symlink("model/out", "../../..").file(
                                      "model/out/escaped", "x")},
      {"hard link out", TarGzBuilder().file("model/ok", "1").hardlink("model/h", "../../../escaped")},
  };
  // Everything in the test's temporary root but the settings store, which saves on its own.
  auto snapshot = [&] {
    auto all = tree(paths.root());
    std::erase_if(all, [](const std::string& p) { return p.rfind("data/settings_store", 0) == 0; });
    return all;
  };
  auto before = snapshot();
  // A failed extraction leaves the archive as the folder model's .partial file, the only entry the
  // download may add.
  before.push_back("data/models/" + kFolderName + ".partial");
  std::sort(before.begin(), before.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's archive is removed first, so every run begins from the same state.
    fs::remove(partial(kFolderName));
    events->clear();
    server.route(kArchivePath, Route{.body = c.archive.build()});
    auto status = manager->download_model(kFolderId);
    ASSERT_FALSE(status);
    EXPECT_EQ(events->count(kExtractionFailedEvent), 1u);
    // Nothing outside the settings store changed, so nothing was written outside the models
    // folder.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(data_dir() / "escaped"));
    EXPECT_FALSE(fs::exists(paths.root() / "escaped"));
  }
}

TEST_F(DownloadTest, APresentModelSucceedsAtOnceAndDropsAStrayPartialFile) {
  // An installed model wins: the stray partial file is deleted, with no request and no event.
  write_file(models_dir() / kFileName, "installed");
  write_file(partial(kFileName), "stray");
  ASSERT_TRUE(manager->download_model(kFileId));
  EXPECT_FALSE(fs::exists(partial(kFileName)));
  EXPECT_TRUE(events->emitted().empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(manager->get_model_info(kFileId)->is_downloaded);
}

TEST_F(DownloadTest, UnknownModelsAndModelsWithoutAddressAreRefused) {
  auto o = options();
  ModelInfo no_url;
  no_url.id = "no-url";
  no_url.filename = "no-url.bin";
  // A catalogue entry with no url.
  o.catalogue->push_back(no_url);
  manager = make_manager(o);
  const struct {
    const char* id;
    const char* message;
  } cases[] = {{"unknown", "Model not found: unknown"}, {"no-url", "No download URL for model"}};
  for (const auto& c : cases) {
    auto status = manager->download_model(c.id);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.message);
  }
  // Both refusals come before any event or file.
  EXPECT_TRUE(events->emitted().empty());
  EXPECT_TRUE(tree(models_dir()).empty());
}

TEST(ProgressThrottle, OneEventPerIntervalWhateverThePace) {
  auto clock = std::make_shared<util::ManualClock>();
  ProgressThrottle throttle(clock);
  // sent() starts the first interval.
  throttle.sent();
  int due = 0;
  for (int i = 0; i < 100; ++i) {  // a piece every 10 ms for one second
    clock->advance(std::chrono::milliseconds(10));
    if (throttle.due()) ++due;
  }
  // 100 steps of 10 ms span one second; ten due results mean one per 100 ms, with no further
  // sent() call between them.
  EXPECT_EQ(due, 10);
}

}  // namespace
}  // namespace murmel::models::testing
