/*
 * Tests apply_model_selection and the commands wrappers against a real ModelManager, a fake
 * transcription service that records loads and unloads, and the fixture's settings store and
 * recorded events. Each SelectionTest starts with the folder model's directory on disk and that
 * model stored as the selection. A test then rewrites the stored settings and calls a selection,
 * delete, cancel or information function. It checks the returned status or JSON, the stored
 * settings, the captured log lines and the events. Tests that need a different catalogue build a
 * new manager and, where they select, a new transcription service over it. Two tests run a
 * selection or a download on a ThreadPoolRuntime so they can observe the state while that call is
 * still in progress.
 */
#include "models/model_selection.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "download_fixture.h"
#include "models/fake/fake_transcription_service.h"
#include "models/model_commands.h"
#include "platform/thread_pool_runtime.h"
#include "util/log.h"

namespace murmel::models::testing {
namespace {

using Level = spdlog::level::level_enum;
using settings::ModelUnloadTimeout;

// SetUp creates the folder model's directory before make_manager, so the manager finds that model
// on disk. It also stores that model as the selection with the fixture defaults, language auto and
// unload Min5. RefusalsLeaveTheSettingsAlone shows that removing the directory later needs
// update_download_status before the manager notices.
class SelectionTest : public ModelsTest {
 protected:
  void SetUp() override {
    fs::create_directories(models_dir() / kFolderName);
    store_selection(kFolderId);
    manager = make_manager();
    // make_manager returns nullptr after recording a failure, so this assert stops SetUp before
    // the dereference on the next line.
    ASSERT_TRUE(manager);
    transcription = std::make_unique<fake::FakeTranscriptionService>(*manager, *events);
  }
  std::shared_ptr<ModelManager> manager;
  std::unique_ptr<fake::FakeTranscriptionService> transcription;
};

// Only fr and auto survive the selection. For ja the language is unsupported, and for Auto the
// comparison is case-sensitive, so both are rewritten to auto and only those two cases log the
// reset line naming the model.
TEST_F(SelectionTest, LanguageIsKeptOnlyWhenTheModelSupportsIt) {
  const struct {
    const char* language;
    const char* stored;
    bool reset_logged;
  } cases[] = {{"fr", "fr", false}, {"auto", "auto", false}, {"ja", "auto", true}, {"Auto", "auto", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // The empty model id clears the stored selection, so the kFolderId checked at 47 must have
    // been written by apply_model_selection itself.
    store_selection("", c.language);
    log::Capture log;
    auto status = apply_model_selection(*manager, *transcription, kFolderId);
    ASSERT_TRUE(status) << status.error();
    auto s = stored_settings();
    EXPECT_EQ(s.selected_model, kFolderId);
    EXPECT_EQ(s.selected_language, c.stored);
    EXPECT_EQ(log.contains(Level::info, std::string("Resetting language from '") + c.language +
                                            "' to 'auto' (not supported by parakeet-tdt-0.6b-v3)"),
              c.reset_logged);
    // With the Min5 unload timeout the selection also loads the model, unlike the Immediately case
    // below.
    EXPECT_EQ(transcription->get_current_model(), kFolderId);
  }
}

// The test relies on entry 0 of the built-in catalogue being the selected model. With its language
// list emptied, ja is kept, so an empty list restricts nothing.
TEST_F(SelectionTest, AModelWithoutLanguageListKeepsAnyLanguage) {
  ModelManagerOptions o;
  auto catalogue = built_in_catalogue();
  catalogue[0].supported_languages.clear();
  o.catalogue = catalogue;
  manager = make_manager(o);
  transcription = std::make_unique<fake::FakeTranscriptionService>(*manager, *events);
  store_selection("", "ja");
  ASSERT_TRUE(apply_model_selection(*manager, *transcription, kFolderId));
  EXPECT_EQ(stored_settings().selected_language, "ja");
}

// With unload set to Immediately, the selection is stored and announced by exactly one model-state
// event of type selection_changed with a null error, but nothing is loaded.
TEST_F(SelectionTest, ImmediateUnloadOnlyAnnouncesTheSelection) {
  store_selection("", "auto", ModelUnloadTimeout::Immediately);
  log::Capture log;
  ASSERT_TRUE(apply_model_selection(*manager, *transcription, kFolderId));
  EXPECT_TRUE(transcription->loads().empty());
  EXPECT_EQ(events->names(), std::vector<std::string>{kModelStateChanged});
  EXPECT_EQ(events->payloads(kModelStateChanged).at(0).dump(),
            R"({"event_type":"selection_changed","model_id":"parakeet-tdt-0.6b-v3","model_name":"Parakeet V3","error":null})");
  EXPECT_TRUE(log.contains(Level::info, "Model selection changed to parakeet-tdt-0.6b-v3 (not loading \u2014 unload "
                                        "set to Immediately)."));
  EXPECT_EQ(stored_settings().selected_model, kFolderId);
}

// After a failed load the stored model goes back to previous-model, while the language reset from
// ja to auto made before the load stays. The loading flag must be cleared, or waiting
// transcriptions would block forever.
TEST_F(SelectionTest, AFailedLoadRestoresThePreviousSelection) {
  store_selection("previous-model", "ja");
  transcription->fail_next_load("bad weights");
  auto status = apply_model_selection(*manager, *transcription, kFolderId);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Failed to load parakeet model parakeet-tdt-0.6b-v3: bad weights");
  auto s = stored_settings();
  EXPECT_EQ(s.selected_model, "previous-model");
  EXPECT_EQ(s.selected_language, "auto");  // the reset stays
  // is_loading is read under the flag's mutex, the same way the waiter thread at 130 reads it.
  std::lock_guard lock(transcription->loading_flag()->mutex);
  EXPECT_FALSE(transcription->loading_flag()->is_loading);
}

// With the folder gone and the status refreshed, a known model is refused as not downloaded and an
// unknown id as not found. Neither refusal writes settings or starts a load.
TEST_F(SelectionTest, RefusalsLeaveTheSettingsAlone) {
  fs::remove_all(models_dir() / kFolderName);
  manager->update_download_status();
  store_selection("kept", "ja");
  const struct {
    const char* id;
    const char* message;
  } cases[] = {{"unknown", "Model not found: unknown"},
               {"parakeet-tdt-0.6b-v3", "Model not downloaded: parakeet-tdt-0.6b-v3"}};
  for (const auto& c : cases) {
    auto status = apply_model_selection(*manager, *transcription, c.id);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.message);
  }
  EXPECT_EQ(stored_settings().selected_model, "kept");
  EXPECT_EQ(stored_settings().selected_language, "ja");
  EXPECT_TRUE(transcription->loads().empty());
}

// hold_loads keeps the first selection blocked inside its load. The second selection, made through
// set_active_model, is refused while the first is in progress. A transcriber thread waiting on the
// flag's condition variable wakes only after the held load is released.
TEST_F(SelectionTest, ASecondSelectionDuringALoadFailsAndWaitersAreWokenAfterwards) {
  transcription->hold_loads(true);
  platform::ThreadPoolRuntime runtime;
  std::promise<util::Status> first_done;
  auto first = first_done.get_future();
  runtime.spawn([&] { first_done.set_value(apply_model_selection(*manager, *transcription, kFolderId)); });
  // Waiting until one load has started makes sure the second call meets a load in progress rather
  // than racing ahead of the first.
  ASSERT_TRUE(transcription->wait_for_loads_started(1));

  auto second = commands::set_active_model(*manager, *transcription, kFolderId);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Model load already in progress");

  // A transcription waits on the flag until the selection ends.
  auto flag = transcription->loading_flag();
  std::promise<void> woken;
  auto waiter = woken.get_future();
  std::thread transcriber([&] {
    std::unique_lock lock(flag->mutex);
    flag->loading_condvar.wait(lock, [&] { return !flag->is_loading; });
    woken.set_value();
  });
  // A 50 ms timeout shows the waiter is still blocked while the load is held.
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  transcription->release_loads();
  // Once released, the first selection must finish successfully, then clear is_loading and notify,
  // or the waiter below would time out.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(first.get());
  EXPECT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  transcriber.join();
}

// Cancelling when nothing downloads still succeeds with JSON null. It logs a warning plus the
// initiation line and emits one cancelled event carrying the model id.
TEST_F(SelectionTest, CancelWithoutADownloadStillAnnouncesIt) {
  log::Capture log;
  auto reply = commands::cancel_download(*manager, kFolderId);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->is_null());
  EXPECT_TRUE(log.contains(Level::warn, "No active download found for: parakeet-tdt-0.6b-v3"));
  EXPECT_TRUE(log.contains(Level::info, "Download cancellation initiated for: parakeet-tdt-0.6b-v3"));
  EXPECT_EQ(events->names(), std::vector<std::string>{kDownloadCancelledEvent});
  EXPECT_EQ(events->payloads(kDownloadCancelledEvent).at(0), kFolderId);
}

// Only a 4-byte partial file exists, so partial_size is 4. Deleting removes it, leaves nothing
// below the models directory and emits one deleted event.
TEST_F(SelectionTest, DeleteRemovesFilesOrSaysThereAreNone) {
  fs::remove_all(models_dir() / kFolderName);
  write_file(models_dir() / (kFolderName + ".partial"), "part");
  manager->update_download_status();
  EXPECT_EQ(manager->get_model_info(kFolderId)->partial_size, 4u);
  ASSERT_TRUE(manager->delete_model(kFolderId));
  EXPECT_EQ(manager->get_model_info(kFolderId)->partial_size, 0u);
  EXPECT_EQ(events->payloads(kModelDeletedEvent).at(0), kFolderId);
  EXPECT_TRUE(tree(models_dir()).empty());

  // Events are cleared first, so the empty check at 167 shows that the refused second delete emits
  // nothing.
  events->clear();
  auto nothing = manager->delete_model(kFolderId);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), "No model files found to delete");
  EXPECT_TRUE(events->emitted().empty());
  EXPECT_EQ(manager->delete_model("unknown").error(), "Model not found: unknown");
}

// A custom catalogue entry is removed together with its file. Afterwards get_model_info finds
// nothing and the available list shrinks back to one entry.
TEST_F(SelectionTest, DeletingACustomModelAlsoRemovesItsEntry) {
  ModelManagerOptions o;
  auto catalogue = built_in_catalogue();
  ModelInfo custom;
  custom.id = "my-model";
  custom.filename = "my-model.bin";
  custom.is_custom = true;
  catalogue.push_back(custom);
  o.catalogue = catalogue;
  manager = make_manager(o);
  write_file(models_dir() / "my-model.bin", "m");
  ASSERT_TRUE(manager->delete_model("my-model"));
  EXPECT_FALSE(manager->get_model_info("my-model"));
  EXPECT_EQ(manager->get_available_models().size(), 1u);
  EXPECT_FALSE(fs::exists(models_dir() / "my-model.bin"));
}

// The delete command unloads the selected model and clears the stored selection before deleting
// the files. That is why a model-state event comes before the deleted event, and the folder,
// including the extra encoder file, is gone.
TEST_F(SelectionTest, DeleteCommandReleasesTheSelectedModelFirst) {
  ASSERT_TRUE(apply_model_selection(*manager, *transcription, kFolderId));
  write_file(models_dir() / kFolderName / "encoder.onnx", "e");
  events->clear();
  auto reply = commands::delete_model(*manager, *transcription, kFolderId);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(transcription->get_current_model(), std::nullopt);
  EXPECT_EQ(stored_settings().selected_model, "");
  EXPECT_FALSE(fs::exists(models_dir() / kFolderName));
  EXPECT_FALSE(manager->get_model_info(kFolderId)->is_downloaded);
  EXPECT_EQ(events->names(), (std::vector<std::string>{kModelStateChanged, kModelDeletedEvent}));

  // An unknown id that is the stored selection is released, then refused.
  store_selection("ghost");
  auto ghost = commands::delete_model(*manager, *transcription, "ghost");
  ASSERT_FALSE(ghost);
  EXPECT_EQ(ghost.error(), "Model not found: ghost");
  EXPECT_EQ(stored_settings().selected_model, "");
  // One unload for the deleted kFolderId and one for ghost, which is released before the lookup
  // refuses it.
  EXPECT_EQ(transcription->unloads(), 2);
}

// Model info is a JSON object whose first five keys come in a fixed order, with 18 keys in all. An
// unknown id answers JSON null instead of an error.
TEST_F(SelectionTest, InformationCommands) {
  auto info = commands::get_model_info(*manager, kFolderId);
  ASSERT_TRUE(info);
  std::vector<std::string> keys;
  for (auto it = info->begin(); it != info->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
            (std::vector<std::string>{"id", "name", "description", "filename", "url"}));
  EXPECT_EQ(keys.size(), 18u);
  EXPECT_TRUE(commands::get_model_info(*manager, "unknown")->is_null());

  auto list = commands::get_available_models(*manager);
  ASSERT_TRUE(list->is_array());
  EXPECT_EQ((*list)[0].dump(), info->dump());

  EXPECT_EQ(*commands::get_current_model(*store), kFolderId);
  EXPECT_TRUE(commands::get_transcription_model_status(*transcription)->is_null());
  // Before any selection the fake reports loading as true and no model status. After
  // set_active_model completes it reports false and the model id.
  EXPECT_EQ(*commands::is_model_loading(*transcription), true);
  ASSERT_TRUE(commands::set_active_model(*manager, *transcription, kFolderId));
  EXPECT_EQ(*commands::get_transcription_model_status(*transcription), kFolderId);
  EXPECT_EQ(*commands::is_model_loading(*transcription), false);
  EXPECT_EQ(*commands::has_any_models_available(*manager), true);
  EXPECT_EQ(*commands::has_any_models_or_downloads(*manager), true);
  auto unknown = commands::set_active_model(*manager, *transcription, "unknown");
  EXPECT_EQ(unknown.error(), "Model not found: unknown");
}

// No selection is stored and no model is on disk here, so get_current_model falls back to the
// default id and no model counts as available.
TEST_F(ModelsTest, GetCurrentModelOnAFirstStartIsTheDefaultSelection) {
  auto manager = make_manager();
  EXPECT_EQ(*commands::get_current_model(*store), "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(*commands::has_any_models_available(*manager), false);
}

// A successful download answers JSON null, and a failed one answers its error text, which includes
// the HTTP status line.
TEST_F(DownloadTest, DownloadCommandsAnswerNullOrTheErrorText) {
  server.route(kFilePath, Route{.body = "abc"});
  auto ok = commands::download_model(*manager, kFileId);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->is_null());
  server.route(kArchivePath, Route{.status = 404});
  EXPECT_EQ(commands::download_model(*manager, kFolderId).error(), "Failed to download model: HTTP 404 Not Found");
}

// Only the folder model is left in the catalogue. The server stalls after 30000 of 100000 bytes,
// and the 60 s idle limit keeps that stall from ending the download before the test cancels it.
TEST_F(DownloadTest, NoModelCountsWhileTheOnlyOneIsStillDownloading) {
  auto o = options();
  o.catalogue->pop_back();  // the folder model alone
  o.http.idle_limit = std::chrono::seconds(60);
  manager = make_manager(o);
  server.route(kArchivePath, Route{.body = pattern_bytes(100000), .stall_after = 30000});
  platform::ThreadPoolRuntime runtime;
  std::promise<util::Status> done;
  auto download = done.get_future();
  runtime.spawn([&] { done.set_value(manager->download_model(kFolderId)); });
  // Waiting for the partial file means the download is under way, so the following checks see the
  // in-progress state.
  ASSERT_TRUE(wait_for_partial(kFolderName, 30000));
  EXPECT_TRUE(manager->get_model_info(kFolderId)->is_downloading);
  EXPECT_EQ(*commands::has_any_models_or_downloads(*manager), false);
  EXPECT_EQ(*commands::has_any_models_available(*manager), false);
  manager->cancel_download(kFolderId);
  ASSERT_EQ(download.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A cancelled download still returns a successful status.
  EXPECT_TRUE(download.get());
}

}  // namespace
}  // namespace murmel::models::testing
