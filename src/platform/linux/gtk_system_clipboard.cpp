/*
 * Runs GTK clipboard work on the thread that owns a GLib main context and hands the result back to
 * the thread that asked. on_loop_thread runs the body inline for the owner of the context. For any
 * other caller it queues an idle source holding a shared Request and waits up to the timeout on
 * its condition variable. If the wait ends without a result, the request is marked abandoned and
 * the caller gets the fallback value. write_file_list builds both file-list formats before
 * crossing threads and then gives the offer to GTK, which serves it through provide and frees it
 * through release_offer.
 */
#include "platform/linux/gtk_system_clipboard.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace murmel::platform::linux_impl {
namespace {

// One request handed to the loop thread. Shared, so a caller that gave up
// waiting leaves it safely behind; an abandoned request does nothing.
template <class R>
struct Request {
  std::function<R()> body;
  std::mutex mutex;
  std::condition_variable done_cv;
  std::optional<R> result;
  // Set by a caller that stopped waiting; run checks it under the mutex, so a timed-out body that
  // has not started yet is skipped.
  bool abandoned = false;

  static gboolean run(gpointer data) {
    // Copies the shared_ptr out of the heap holder so the request stays alive for this call, even
    // though release may delete the holder when the source is removed.
    auto self = *static_cast<std::shared_ptr<Request>*>(data);
    {
      std::lock_guard lock(self->mutex);
      if (self->abandoned) return G_SOURCE_REMOVE;
    }
    R value = self->body();
    {
      std::lock_guard lock(self->mutex);
      self->result = std::move(value);
    }
    self->done_cv.notify_all();
    return G_SOURCE_REMOVE;
  }
  static void release(gpointer data) { delete static_cast<std::shared_ptr<Request>*>(data); }
};

template <class R>
R on_loop_thread(void* context, std::chrono::milliseconds wait, std::function<R()> body, R timed_out) {
  auto* ctx = static_cast<GMainContext*>(context);
  // A null context means the default one; the owner runs the body itself instead of waiting on a
  // loop that it is blocking.
  if (g_main_context_is_owner(ctx ? ctx : g_main_context_default())) return body();
  auto request = std::make_shared<Request<R>>();
  request->body = std::move(body);
  GSource* source = g_idle_source_new();
  // The source keeps its own heap shared_ptr, which release deletes, so the request outlives a
  // caller that returned early.
  g_source_set_callback(source, &Request<R>::run, new std::shared_ptr<Request<R>>(request), &Request<R>::release);
  g_source_attach(source, ctx);
  g_source_unref(source);
  std::unique_lock lock(request->mutex);
  // The predicate covers spurious wake-ups and a result stored before the wait began.
  if (!request->done_cv.wait_for(lock, wait, [&] { return request->result.has_value(); })) {
    // Set under the mutex; a body that is already running still finishes, but nobody reads its
    // result.
    request->abandoned = true;
    return timed_out;
  }
  return std::move(*request->result);
}

const char* kTimedOut = "the desktop's clipboard did not answer in time";

struct FileOffer {
  std::string uri_list;      // text/uri-list: one URI a line, CRLF-terminated
  std::string gnome_copied;  // "copy" then one URI a line
};

// GTK passes these info values back to provide, and they choose which of the two strings it
// serves.
enum Target : guint { kUriList = 0, kGnomeCopied = 1 };

void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  auto* offer = static_cast<FileOffer*>(data);
  // Any info other than kUriList is served the gnome-copied-files text.
  const std::string& bytes = info == kUriList ? offer->uri_list : offer->gnome_copied;
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

void release_offer(GtkClipboard*, gpointer data) { delete static_cast<FileOffer*>(data); }

GtkClipboard* system_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

}  // namespace

// g_filename_to_uri fails on a relative path; the error is freed and the result is nullopt.
std::optional<std::string> file_uri(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string out(uri);
  g_free(uri);
  return out;
}

GtkSystemClipboard::GtkSystemClipboard(void* main_context, std::chrono::milliseconds wait)
    : context_(main_context), wait_(wait) {}

bool GtkSystemClipboard::available() const {
  return on_loop_thread<bool>(context_, wait_, [] { return gdk_display_get_default() != nullptr; }, false);
}

util::Result<std::optional<std::string>> GtkSystemClipboard::read_text() {
  using R = util::Result<std::optional<std::string>>;
  return on_loop_thread<R>(
      context_, wait_,
      []() -> R {
        GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return util::fail("OpenClipboard failed: no display");
        // Waits for the owner of the clipboard to answer, which keeps the loop thread busy until
        // then.
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        // An empty clipboard is a successful empty result, not an error.
        if (!text) return std::optional<std::string>();
        std::string out(text);
        g_free(text);
        return std::optional<std::string>(std::move(out));
      },
      R(util::fail(std::string("OpenClipboard failed: ") + kTimedOut)));
}

util::Status GtkSystemClipboard::write_text(const std::string& text) {
  return on_loop_thread<util::Status>(
      context_, wait_,
      [text]() -> util::Status {
        GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return util::fail("OpenClipboard failed: no display");
        gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
        return {};
      },
      util::Status(util::fail(std::string("OpenClipboard failed: ") + kTimedOut)));
}

util::Status GtkSystemClipboard::write_file_list(const std::vector<std::filesystem::path>& files) {
  auto offer = std::make_unique<FileOffer>();
  offer->gnome_copied = "copy";
  // For /a and /b, uri_list holds each URI followed by CRLF, and gnome_copied is "copy", then a
  // newline before each URI.
  for (const auto& file : files) {
    auto uri = file_uri(file);
    // One relative path fails the whole call before anything reaches the clipboard.
    if (!uri) return util::fail("SetClipboardData failed: not an absolute path: " + file.string());
    offer->uri_list += *uri + "\r\n";
    offer->gnome_copied += "\n" + *uri;
  }
  return on_loop_thread<util::Status>(
      context_, wait_,
      [shared = std::make_shared<std::unique_ptr<FileOffer>>(std::move(offer))]() -> util::Status {
        GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return util::fail("OpenClipboard failed: no display");
        static const GtkTargetEntry targets[] = {
            {const_cast<gchar*>("text/uri-list"), 0, kUriList},
            {const_cast<gchar*>("x-special/gnome-copied-files"), 0, kGnomeCopied},
        };
        FileOffer* data = shared->release();
        // After success GTK owns data and frees it through release_offer; a refusal ignores the
        // callbacks, so the data is deleted here.
        if (!gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), provide, release_offer, data)) {
          delete data;
          return util::fail("SetClipboardData failed: the desktop refused the clipboard content");
        }
        return {};
      },
      util::Status(util::fail(std::string("OpenClipboard failed: ") + kTimedOut)));
}

}  // namespace murmel::platform::linux_impl
