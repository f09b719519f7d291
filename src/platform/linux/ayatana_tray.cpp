/*
 * Shows a tray icon and menu through the AppIndicator library, building GTK menus from a
 * MenuModel. Each entry with an id keeps a copy of it on its widget, and on_activate passes that
 * id to the tray's handler. wait_for_host reports through the GLib loop whether a StatusNotifier
 * host is present. For each call, a HostWait subscribes to the host-registered signal, watches the
 * watcher's bus name so it can query a property, and starts a timeout. The first of these to
 * succeed finishes the wait. The callbacks hold only weak handles, so a wait the tray has dropped
 * gives no answer.
 */
#include "platform/linux/ayatana_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <vector>

namespace murmel::platform::linux_impl {
namespace {

constexpr const char* kIdKey = "murmel-tray-id";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

AppIndicator* as_indicator(void* p) { return static_cast<AppIndicator*>(p); }

// Checks that the file decodes as a picture before the indicator is told its
// name: the host loads it on its own and would show nothing.
util::Status load_picture(const std::filesystem::path& png) {
  // The decoded picture is used only as a check and released at once.
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!pixbuf) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return util::fail(text);
  }
  g_object_unref(pixbuf);
  return util::ok();
}

// The picture goes by its absolute file name, which hosts and the
// status-icon fallback both load directly. No icon theme path is set: with
// one, the library's fallback (no StatusNotifier watcher on the bus) reads
// past the end of GTK's search-path array.
void show_picture(AppIndicator* indicator, const std::filesystem::path& png) {
  // The empty string is the icon's accessible description.
  app_indicator_set_icon_full(indicator, png.c_str(), "");
}

// "Ctrl+Q", "Ctrl+," into a GTK key and modifiers; false when unknown.
bool parse_accelerator(const std::string& text, guint& key, GdkModifierType& mods) {
  key = 0;
  mods = static_cast<GdkModifierType>(0);
  std::vector<std::string> pieces;
  // The key itself may be "+", so split on '+' only between pieces.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && i > start) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  if (pieces.empty()) return false;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const auto& m = pieces[i];
    if (m == "Ctrl" || m == "Control") mods = static_cast<GdkModifierType>(mods | GDK_CONTROL_MASK);
    else if (m == "Shift") mods = static_cast<GdkModifierType>(mods | GDK_SHIFT_MASK);
    else if (m == "Alt") mods = static_cast<GdkModifierType>(mods | GDK_MOD1_MASK);
    else if (m == "Super") mods = static_cast<GdkModifierType>(mods | GDK_SUPER_MASK);
    else return false;
  }
  const std::string& name = pieces.back();
  if (g_utf8_strlen(name.c_str(), -1) == 1) {
    key = gdk_keyval_to_lower(gdk_unicode_to_keyval(g_utf8_get_char(name.c_str())));
  } else {
    key = gdk_keyval_from_name(name.c_str());
  }
  return key != 0 && key != GDK_KEY_VoidSymbol;
}

// The tray arrives as the raw user-data pointer given when the signal was connected; widgets
// without a stored id do nothing.
void on_activate(GtkMenuItem* item, gpointer tray) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
  if (id) static_cast<const AyatanaTray*>(tray)->activated(id);
}

// Declared ahead because build_menu and build_entry call each other for submenus.
GtkWidget* build_entry(const MenuEntry& entry, AyatanaTray* tray);

GtkWidget* build_menu(const std::vector<MenuEntry>& entries, AyatanaTray* tray) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : entries) gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_entry(entry, tray));
  return menu;
}

GtkWidget* build_entry(const MenuEntry& entry, AyatanaTray* tray) {
  GtkWidget* widget = nullptr;
  switch (entry.kind) {
    case MenuEntry::Kind::Separator:
      // Separators get no id, accelerator or sensitivity, and return here.
      widget = gtk_separator_menu_item_new();
      gtk_widget_show(widget);
      return widget;
    case MenuEntry::Kind::CheckItem:
      widget = gtk_check_menu_item_new_with_label(entry.label.c_str());
      // Setting the state emits "activate": the handler is connected below.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry.checked);
      break;
    case MenuEntry::Kind::Submenu:
      widget = gtk_menu_item_new_with_label(entry.label.c_str());
      // The children are built recursively, with the same tray for their handlers.
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(entry.children, tray));
      break;
    case MenuEntry::Kind::Item:
      widget = gtk_menu_item_new_with_label(entry.label.c_str());
      break;
  }
  gtk_widget_set_sensitive(widget, entry.enabled);
  if (!entry.accelerator.empty()) {
    guint key = 0;
    GdkModifierType mods{};
    // The child is the label made by new_with_label. The accelerator is only displayed on it; an
    // accelerator that cannot be parsed is dropped silently.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
    if (parse_accelerator(entry.accelerator, key, mods) && GTK_IS_ACCEL_LABEL(label))
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
  // Submenu parents and entries without an id get no activate handler.
  if (entry.kind != MenuEntry::Kind::Submenu && !entry.id.empty()) {
    // The widget owns its copy of the id, which g_free releases with the widget.
    g_object_set_data_full(G_OBJECT(widget), kIdKey, g_strdup(entry.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), tray);
  }
  gtk_widget_show(widget);
  return widget;
}

}  // namespace

// One bounded wait for a StatusNotifier host on the session bus.
struct AyatanaTray::HostWait {
  Tray::HostAnswer answer;
  GDBusConnection* bus = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  guint watch = 0;
  guint subscription = 0;
  guint timeout = 0;
  // Set by finish, so the answer is delivered at most once even if the signal, the property reply
  // and the timeout all arrive.
  bool done = false;

  ~HostWait() {
    stop();
    g_object_unref(cancellable);
    if (bus) g_object_unref(bus);
  }

  // Cancels the pending property call and removes every source still registered. The ids are
  // zeroed, so a second stop removes nothing again.
  void stop() {
    g_cancellable_cancel(cancellable);
    if (watch) g_bus_unwatch_name(watch);
    if (subscription && bus) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (timeout) g_source_remove(timeout);
    watch = subscription = timeout = 0;
  }

  void finish(bool present) {
    if (done) return;
    done = true;
    stop();
    // The answer is moved out before it is called, so it does not remain in the wait after
    // finishing.
    auto call = std::move(answer);
    if (call) call(present);
  }
};

namespace {

using WaitBox = std::weak_ptr<AyatanaTray::HostWait>;

// The callbacks below hold a weak handle: a wait the tray dropped is gone.
std::shared_ptr<AyatanaTray::HostWait> unbox(gpointer data) { return static_cast<WaitBox*>(data)->lock(); }
// Each GLib registration gets its own heap box; this frees it as the destroy notification or after
// the one-shot property call.
void free_box(gpointer data) { delete static_cast<WaitBox*>(data); }

void on_host_property(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // The asynchronous call has no destroy notification, so its box is freed here, whatever the
  // outcome.
  auto wait = unbox(data);
  free_box(data);
  if (!reply) {
    if (error) g_error_free(error);
    return;  // the signal or the time-out decides
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // Only a boolean true counts. A false reply means the watcher is up but no host has registered
  // yet, so the signal or the timeout decides.
  const bool present = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  if (wait && present) wait->finish(true);
}

void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
  auto wait = unbox(data);
  if (!wait || wait->done) return;
  // The property call waits at most 2000 ms, and the wait's cancellable aborts it when the wait
  // stops.
  g_dbus_connection_call(bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, wait->cancellable, on_host_property,
                         new WaitBox(wait));
}

void on_host_registered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                        gpointer data) {
  if (auto wait = unbox(data)) wait->finish(true);
}

gboolean on_wait_timeout(gpointer data) {
  if (auto wait = unbox(data)) {
    // Returning G_SOURCE_REMOVE removes the source, so its id is cleared first to keep stop from
    // removing it a second time.
    wait->timeout = 0;  // removed by returning
    wait->finish(false);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

util::Result<std::shared_ptr<AyatanaTray>> AyatanaTray::create(const std::string& id,
                                                               const std::filesystem::path& first_icon) {
  // A first icon that does not decode fails here, before any indicator is created.
  if (auto loaded = load_picture(first_icon); !loaded) return util::fail(loaded.error());
  std::shared_ptr<AyatanaTray> tray(new AyatanaTray());
  const auto absolute = std::filesystem::absolute(first_icon);
  AppIndicator* indicator =
      app_indicator_new(id.c_str(), absolute.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return util::fail("the indicator could not be created");
  tray->indicator_ = indicator;
  // An indicator without a menu is not exported; start with an empty one.
  GtkWidget* menu = gtk_menu_new();
  // ref_sink takes over the floating reference, so the tray holds the menu apart from the
  // indicator.
  g_object_ref_sink(menu);
  tray->menu_ = menu;
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  // The icon is visible from the start.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

AyatanaTray::~AyatanaTray() {
  // Stopping the waits removes their sources and cancels pending calls before the shared handles
  // are dropped.
  for (auto& wait : waits_) wait->stop();
  waits_.clear();
  if (indicator_) g_object_unref(as_indicator(indicator_));
  if (menu_) {
    // destroy tears down the widget, and unref then releases the tray's own reference.
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }
}

util::Status AyatanaTray::set_icon(const std::filesystem::path& png) {
  if (auto loaded = load_picture(png); !loaded) return loaded;
  show_picture(as_indicator(indicator_), std::filesystem::absolute(png));
  return util::ok();
}

util::Status AyatanaTray::set_menu(const MenuModel& model) {
  // The new menu is handed to the indicator before the old one is destroyed, so the indicator
  // never holds a destroyed menu.
  GtkWidget* menu = build_menu(model.entries, this);
  g_object_ref_sink(menu);
  app_indicator_set_menu(as_indicator(indicator_), GTK_MENU(menu));
  if (menu_) {
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
  }
  menu_ = menu;
  return util::ok();
}

util::Status AyatanaTray::set_visible(bool visible) {
  app_indicator_set_status(as_indicator(indicator_),
                           visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  visible_ = visible;
  return util::ok();
}

void AyatanaTray::activated(const char* id) const {
  // Without a handler, activations are ignored.
  if (handler_) handler_(id);
}

void AyatanaTray::wait_for_host(std::chrono::milliseconds timeout, HostAnswer answer) {
  // Finished waits are dropped here, so the list stays short.
  std::erase_if(waits_, [](const auto& w) { return w->done; });
  auto wait = std::make_shared<HostWait>();
  wait->answer = std::move(answer);
  GError* error = nullptr;
  // Gets the session bus synchronously, blocking the calling thread until it is connected or
  // fails.
  wait->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!wait->bus) {
    if (error) g_error_free(error);
    // No session bus: no host can register; answer from the loop, as always.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
      if (auto w = unbox(data)) w->finish(false);
      return G_SOURCE_REMOVE;
    }, new WaitBox(wait), free_box);
    waits_.push_back(std::move(wait));
    return;
  }
  // A null sender accepts the signal from any sender on the watcher's path and interface.
  wait->subscription = g_dbus_connection_signal_subscribe(
      wait->bus, nullptr, kWatcherInterface, "StatusNotifierHostRegistered", kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_host_registered, new WaitBox(wait), free_box);
  // Only the appearance of the name is handled; there is no callback for its vanishing.
  wait->watch = g_bus_watch_name_on_connection(wait->bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               on_watcher_appeared, nullptr, new WaitBox(wait), free_box);
  // The timeout's millisecond count is converted to guint.
  wait->timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(timeout.count()), on_wait_timeout,
                                     new WaitBox(wait), free_box);
  // waits_ holds the only strong handle, which keeps the wait alive while its callbacks hold weak
  // ones.
  waits_.push_back(std::move(wait));
}

}  // namespace murmel::platform::linux_impl
