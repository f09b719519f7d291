/*
 * Sets up a private desktop for tests and drives WebKitGTK web views on it. The desktop is one
 * process-wide object, built on the first call to desktop(). It holds an Xvfb display, a temporary
 * home with XDG folders, its own session bus and an initialised GTK. Because GTK widgets need that
 * initialisation, ensure_desktop comes before any PageHost is made. PageHost wraps one toplevel
 * window holding a web view. Its load, run and snapshot calls start asynchronous WebKit work and
 * then spin the default GLib main context through iterate_until until a callback marks a small
 * state struct done, so everything completes on the calling thread. png_has_content checks a saved
 * picture by counting sampled colours.
 */
#include "webkit_page_host.h"

#include <cairo.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro, not ours
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <unistd.h>

#include <memory>
#include <set>

#include "../keyhook/xvfb_server.h"

namespace murmel::frontend_test {
namespace {

namespace fs = std::filesystem;

// The process-wide desktop. error stays empty on success, and home and bus_pid tell the destructor
// what to clean up.
struct Desktop {
  std::unique_ptr<tobrin_keys::testing_x11::XvfbServer> xvfb;
  fs::path home;
  pid_t bus_pid = -1;
  std::string error;

  // A session bus of our own, so nothing reaches or autolaunches another.
  void start_session_bus() {
    // The daemon prints its address line, then its pid line. With --fork it outlives the popen
    // child, so pclose returns while the bus keeps running.
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char address[512] = {}, pid[32] = {};
    bool read = std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
    ::pclose(out);
    // If either line is missing, no address is exported and bus_pid stays -1, so the destructor
    // signals nothing.
    if (!read) return;
    std::string text(address);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", text.c_str(), 1);
    bus_pid = static_cast<pid_t>(std::atoi(pid));
  }

  Desktop() {
    xvfb = std::make_unique<tobrin_keys::testing_x11::XvfbServer>();
    if (!xvfb->ok()) {
      error = "Xvfb: " + xvfb->error();
      return;
    }
    // The home is named after the process id, so concurrent test processes do not share one.
    home = fs::temp_directory_path() / ("murmel-frontend-" + std::to_string(::getpid()));
    for (const char* sub : {"", "data", "config", "state", "cache", "runtime"}) fs::create_directories(home / sub);
    // The XDG runtime folder must be private to its owner, mode 0700.
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // The variables above must be set before the bus and GTK start. They select X11 on the Xvfb
    // display, drop the accessibility bridge and force software rendering.
    start_session_bus();
    // A failure is kept in error rather than aborting, so each test reports it through
    // ensure_desktop.
    if (!gtk_init_check(nullptr, nullptr)) error = "GTK could not open " + xvfb->display();
  }
  // Runs at process exit. The error_code overload keeps a failed removal from throwing during
  // static destruction.
  ~Desktop() {
    if (bus_pid > 0) ::kill(bus_pid, SIGTERM);
    std::error_code ec;
    if (!home.empty()) fs::remove_all(home, ec);
  }
};

// Starts as a failure, so a result read before the callback ran is not mistaken for success.
struct Pending {
  bool done = false;
  util::Result<nlohmann::json> result = util::fail("no result");
};

}  // namespace

Desktop& desktop() {
  // A function-local static, so it is built once on first use, shared by every helper here and
  // torn down at exit.
  static Desktop instance;
  return instance;
}

std::string ensure_desktop() { return desktop().error; }

std::string desktop_display() { return desktop().xvfb ? desktop().xvfb->display() : std::string(); }

// done() is checked before each iteration, so a condition that already holds returns true without
// touching the loop. After the deadline the result is false.
bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Wakes at least every 20 ms so the deadline is seen.
    GSource* wake = g_timeout_source_new(20);
    // Returning G_SOURCE_REMOVE makes the timer fire at most once. The destroy below also removes
    // it when another event woke the iteration first, so timers never pile up.
    g_source_set_callback(wake, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    // Blocks until some source is ready; the 20 ms timer caps the wait. With a 20 s timeout that
    // gives roughly 1000 checks at most.
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  return true;
}

// The view is made on the given context, so the scheme and page host installed there serve it. The
// window sits at the display's origin.
PageHost::PageHost(WebKitWebContext* context, int width, int height) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  gtk_window_move(GTK_WINDOW(window_), 0, 0);
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

// After destroying the window, pending events are drained for up to 2 s so the view's teardown
// runs before the next test or the context's unref.
PageHost::~PageHost() {
  if (window_) gtk_widget_destroy(window_);
  iterate_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
}

void PageHost::show() { gtk_widget_show_all(window_); }

// The XID is turned into a decimal string, the form xdotool takes.
std::string PageHost::x_window() const {
  GdkWindow* window = gtk_widget_get_window(window_);
  return window ? std::to_string(GDK_WINDOW_XID(window)) : std::string();
}

namespace {

struct LoadWait {
  bool finished = false;
  std::string error;
};

// Both handlers are connected before start() so that a fast load is not missed. WebKit follows
// load-failed with a finished load-changed, so the wait also ends on failure and the error is
// checked afterwards.
util::Status wait_for_load(WebKitWebView* view, const std::function<void()>& start) {
  LoadWait wait;
  gulong changed = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                                      if (e == WEBKIT_LOAD_FINISHED) static_cast<LoadWait*>(d)->finished = true;
                                    }),
                                    &wait);
  gulong failed = g_signal_connect(
      view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer d) {
        static_cast<LoadWait*>(d)->error = std::string(uri) + ": " + error->message;
        // FALSE lets the default handler and any others still run.
        return FALSE;
      }),
      &wait);
  start();
  bool finished = iterate_until([&] { return wait.finished; });
  // The handlers point at the stack-held wait, so they are disconnected before it goes out of
  // scope.
  g_signal_handler_disconnect(view, changed);
  g_signal_handler_disconnect(view, failed);
  if (!finished) return util::fail("the page did not finish loading");
  if (!wait.error.empty()) return util::fail(wait.error);
  return {};
}

}  // namespace

util::Status PageHost::load(const std::string& uri) {
  // The lambda runs inside wait_for_load, while uri is still alive.
  return wait_for_load(view_, [&] { webkit_web_view_load_uri(view_, uri.c_str()); });
}

util::Status PageHost::load_html(const std::string& html, const std::string& base_uri) {
  return wait_for_load(view_, [&] { webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str()); });
}

std::string PageHost::uri() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

std::string PageHost::title() const {
  const char* title = webkit_web_view_get_title(view_);
  return title ? title : "";
}

util::Result<nlohmann::json> PageHost::run(const std::string& body, const char* world,
                                           std::chrono::milliseconds timeout) {
  // keep is a heap copy owned by the callback, which frees it. If run times out and returns, a
  // late callback still writes into a live Pending.
  auto pending = std::make_shared<Pending>();
  auto* keep = new std::shared_ptr<Pending>(pending);
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Pending>> owner(static_cast<std::shared_ptr<Pending>*>(data));
        auto& p = **owner;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          p.result = util::fail(error ? error->message : "script failed");
          if (error) g_error_free(error);
        } else {
          // An undefined result, such as a body with no return, becomes JSON null.
          if (jsc_value_is_undefined(value)) {
            p.result = nlohmann::json();
          } else {
            char* json = jsc_value_to_json(value, 0);
            // Non-throwing parse: a value with no JSON form gives null, and unparsable text gives
            // a discarded value instead of an exception.
            p.result = json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json();
            g_free(json);
          }
          g_object_unref(value);
        }
        p.done = true;
      },
      keep);
  if (!iterate_until([&] { return pending->done; }, timeout)) return util::fail("the script did not finish");
  return pending->result;
}

// Fire and forget: no callback, and any result or error is dropped. It suits scripts that block
// the page or navigate away, where the caller waits on other signs.
void PageHost::start(const std::string& body, const char* world) {
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, world, nullptr, nullptr, nullptr,
                                                 nullptr);
}

util::Status PageHost::snapshot(const fs::path& png) {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
    std::string error;
  } shot;
  // Takes only the visible region of the view; the returned surface is owned here and destroyed
  // once written.
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Shot*>(data);
        GError* error = nullptr;
        s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          s->error = error->message;
          g_error_free(error);
        }
        s->done = true;
      },
      &shot);
  if (!iterate_until([&] { return shot.done; })) return util::fail("no snapshot");
  if (!shot.surface) return util::fail("snapshot failed: " + shot.error);
  fs::create_directories(png.parent_path());
  auto status = cairo_surface_write_to_png(shot.surface, png.c_str());
  cairo_surface_destroy(shot.surface);
  if (status != CAIRO_STATUS_SUCCESS) return util::fail(cairo_status_to_string(status));
  return {};
}

// Reads every second pixel of every second row as one 4-byte colour. Row scanning stops once
// enough colours are found: with min_colours 8, a 400 by 300 picture gives at most 200 by 150
// samples.
bool png_has_content(const fs::path& png, int min_colours) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  // Flush before touching the pixel data directly, as cairo requires.
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < height && static_cast<int>(colours.size()) < min_colours; y += 2)
    for (int x = 0; x < width; x += 2) colours.insert(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
  cairo_surface_destroy(surface);
  // An unreadable file returned false above; a zero-width picture also counts as empty.
  return width > 0 && static_cast<int>(colours.size()) >= min_colours;
}

}  // namespace murmel::frontend_test
