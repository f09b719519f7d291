/*
 * Builds a GTK toplevel window around a WebKit view and carries out its operations on the main
 * thread. create makes the shared_ptr before build runs, because build takes weak_from_this for
 * the signal handlers. The five handlers share one heap Context, which a weak reference frees when
 * the GObject is finalised. They forward close requests and destruction to the GtkWindows owner
 * and keep the mapped and iconified flags current. On the main thread an operation returns its
 * real status; from another thread it is posted and reports only whether the posting worked.
 */
#include "platform/linux/gtk_web_window.h"

#include <gdk/gdkx.h>
// Xlib names a type Status; ours is util::Status.
#undef Status

#include "platform/linux/desktop_theme.h"
#include "platform/linux/gtk_windows.h"
#include "platform/linux/web_context.h"
#include "platform/linux/web_view_hooks.h"

namespace murmel::platform::linux_impl {
namespace {

int logical(double value) { return static_cast<int>(value + 0.5); }

// A time stamp the window manager accepts for a focus request made outside
// a user event (a later launch, a tray click handled after the event).
guint32 focus_time(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // On X11 the server's own time is fetched; other backends send GDK_CURRENT_TIME.
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
  return GDK_CURRENT_TIME;
}

}  // namespace

GtkWebWindow::GtkWebWindow(WindowConfig config, std::shared_ptr<MainLoop> main_loop, const DesktopTheme* theme)
    : config_(std::move(config)), main_loop_(std::move(main_loop)), theme_(theme) {}

util::Result<std::shared_ptr<GtkWebWindow>> GtkWebWindow::create(const WindowConfig& config,
                                                                 std::shared_ptr<MainLoop> main_loop,
                                                                 GtkWindows* owner, const DesktopTheme* theme) {
  // Uses new because the constructor is private; the shared_ptr must exist before build, or
  // weak_from_this would be empty.
  std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(config, std::move(main_loop), theme));
  if (auto built = window->build(owner); !built) return util::fail(built.error());
  return window;
}

util::Status GtkWebWindow::build(GtkWindows* owner) {
  // A requested data folder must match the one the shared web context already uses; otherwise
  // creation fails before any widget exists.
  if (config_.data_directory && !set_web_context_data_directory(*config_.data_directory))
    return util::fail("the web context already uses another data folder");
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return util::fail("no display");

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config_.title.c_str());
  gtk_window_set_default_size(window_, logical(config_.width), logical(config_.height));
  gtk_window_set_resizable(window_, config_.resizable);
  gtk_window_set_decorated(window_, config_.decorations);
  gtk_window_set_deletable(window_, config_.closable);
  gtk_window_set_keep_above(window_, config_.always_on_top);
  gtk_window_set_focus_on_map(window_, config_.focus);
  // A window that takes no focus on creation never takes it: the overlay
  // must leave the keyboard with the application being dictated into.
  gtk_window_set_accept_focus(window_, config_.focus);
  gtk_window_set_skip_taskbar_hint(window_, config_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, config_.skip_taskbar);
  if (!config_.shadow || !config_.decorations) gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NORMAL);
  if (config_.transparent) {
    // Without an RGBA visual the window is still made app-paintable but keeps its default visual.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(shared_web_context()));
  if (config_.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  // A minimum size wins; without one, a fixed-size window pins its view to the configured size.
  if (config_.min_size)
    gtk_widget_set_size_request(GTK_WIDGET(view_), logical(config_.min_size->first), logical(config_.min_size->second));
  else if (!config_.resizable)
    gtk_widget_set_size_request(GTK_WIDGET(view_), logical(config_.width), logical(config_.height));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  struct Context {
    std::weak_ptr<GtkWebWindow> window;
    GtkWindows* owner;
  };
  // One Context serves every handler below, and only the weak ref deletes it; the weak_ptr lets a
  // handler ignore a GtkWebWindow that no longer exists.
  auto* context = new Context{weak_from_this(), owner};
  auto on_delete = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    auto* ctx = static_cast<Context*>(data);
    auto self = ctx->window.lock();
    // TRUE stops GTK's default close, so the window stays when the handler prevented it; once the
    // object is gone, the close goes ahead.
    return self && ctx->owner->deliver_close_request(*self) ? TRUE : FALSE;
  };
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), context);
  auto on_destroy = +[](GtkWidget*, gpointer data) {
    auto* ctx = static_cast<Context*>(data);
    if (auto self = ctx->window.lock()) {
      // The window is marked dead first, so calls through any remaining shared_ptr fail in
      // alive(); forget then drops it from the owner's list.
      self->destroyed();
      ctx->owner->forget(*self);
    }
  };
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), context);
  g_object_weak_ref(G_OBJECT(window_), +[](gpointer data, GObject*) { delete static_cast<Context*>(data); }, context);
  auto on_map = +[](GtkWidget*, gpointer data) {
    if (auto self = static_cast<Context*>(data)->window.lock()) self->mapped_.store(true);
  };
  auto on_unmap = +[](GtkWidget*, gpointer data) {
    if (auto self = static_cast<Context*>(data)->window.lock()) self->mapped_.store(false);
  };
  g_signal_connect(window_, "map", G_CALLBACK(on_map), context);
  g_signal_connect(window_, "unmap", G_CALLBACK(on_unmap), context);
  auto on_state = +[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
    if (auto self = static_cast<Context*>(data)->window.lock())
      self->iconified_.store((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    // FALSE lets other handlers see the state change too.
    return FALSE;
  };
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), context);

  // Realized now, hidden or not: the X window exists with its visual, and
  // the window manager's functions can be narrowed.
  gtk_widget_realize(GTK_WIDGET(window_));
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
    // Moving is always allowed, and maximize also needs resizable: resizable but not maximizable
    // gives move and resize only.
    int functions = GDK_FUNC_MOVE;
    if (config_.resizable) functions |= GDK_FUNC_RESIZE;
    if (config_.resizable && config_.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (config_.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (config_.closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
  }

  // The hooks see the finished view before its page starts loading.
  run_web_view_hooks(config_.label, view_);
  if (!config_.url.empty()) webkit_web_view_load_uri(view_, config_.url.c_str());
  if (config_.visible) gtk_widget_show(GTK_WIDGET(window_));
  return util::ok();
}

GtkWebWindow::~GtkWebWindow() {
  // exchange makes the destroy happen once; after destroyed() has cleared alive_, GTK has already
  // destroyed the widget and nothing happens here.
  if (alive_.exchange(false) && window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkWebWindow::destroyed() {
  alive_.store(false);
  mapped_.store(false);
  window_ = nullptr;
  view_ = nullptr;
}

util::Status GtkWebWindow::alive() const {
  if (!alive_.load() || !window_) return util::fail("the window was destroyed");
  return util::ok();
}

// The posted job holds shared_from_this, so the object lives until the step runs; that step's own
// status is thrown away.
util::Status GtkWebWindow::on_main(util::Status (GtkWebWindow::*step)()) {
  if (main_loop_->is_main()) return (this->*step)();
  // Fire and forget: a worker never waits for the main thread.
  return main_loop_->post([self = shared_from_this(), step] { (void)((*self).*step)(); });
}

util::Status GtkWebWindow::show() { return on_main(&GtkWebWindow::do_show); }
util::Status GtkWebWindow::hide() { return on_main(&GtkWebWindow::do_hide); }
util::Status GtkWebWindow::keep_above_without_focus() { return on_main(&GtkWebWindow::do_keep_above); }
util::Status GtkWebWindow::unminimize() { return on_main(&GtkWebWindow::do_unminimize); }
util::Status GtkWebWindow::set_focus() { return on_main(&GtkWebWindow::do_focus); }

util::Status GtkWebWindow::set_position(double x, double y) {
  // It needs the coordinates as well as the object, so it builds its own lambda instead of going
  // through on_main.
  auto move = [self = shared_from_this(), x, y]() -> util::Status {
    if (auto ok = self->alive(); !ok) return ok;
    gtk_window_move(self->window_, logical(x), logical(y));
    return util::ok();
  };
  if (main_loop_->is_main()) return move();
  return main_loop_->post([move] { (void)move(); });
}

util::Status GtkWebWindow::do_show() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_show(GTK_WIDGET(window_));
  return util::ok();
}

util::Status GtkWebWindow::do_hide() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_hide(GTK_WIDGET(window_));
  return util::ok();
}

util::Status GtkWebWindow::do_keep_above() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_keep_above(window_, TRUE);
  // Raising needs the GdkWindow, which exists once the widget is realized; build realizes every
  // window.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_raise(gdk);
  return util::ok();
}

util::Status GtkWebWindow::do_unminimize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_deiconify(window_);
  return util::ok();
}

util::Status GtkWebWindow::do_focus() {
  if (auto ok = alive(); !ok) return ok;
  // A hidden window is refused here, because presenting it would also show it.
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return util::fail("the window is hidden");
  gtk_window_present_with_time(window_, focus_time(window_));
  return util::ok();
}

util::Result<Theme> GtkWebWindow::theme() const {
  if (!theme_) return util::fail("no theme source");
  return theme_->current();
}

// Each flag is atomic, so any thread may ask; visible means alive, mapped and not minimized.
bool GtkWebWindow::is_visible() const { return alive_.load() && mapped_.load() && !iconified_.load(); }

}  // namespace murmel::platform::linux_impl
