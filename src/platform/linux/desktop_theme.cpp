/*
 * Works out light or dark from two sources and tells the owner on each change. The constructor
 * hooks the GtkSettings notifications and takes a first answer from them. It then subscribes to
 * the portal's SettingChanged signal and starts an asynchronous Read. Both portal paths end in
 * portal_said and the GTK path ends in gtk_changed. All of them go through update, which prefers a
 * stated portal value over GtkSettings. The destructor cancels the pending Read and drops every
 * subscription.
 */
#include "platform/linux/desktop_theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string_view>

namespace murmel::platform::linux_impl {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// Read answers v(v(u)) on older portals; unwrap every variant layer.
std::optional<unsigned> scheme_value(GVariant* value) {
  // Takes its own reference so the loop can unref each layer in the same way, leaving the caller's
  // reference untouched.
  GVariant* current = g_variant_ref(value);
  while (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(current);
    g_variant_unref(current);
    current = inner;
  }
  std::optional<unsigned> scheme;
  // Anything other than a uint32 at the core gives no scheme.
  if (g_variant_is_of_type(current, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(current);
  g_variant_unref(current);
  return scheme;
}

}  // namespace

struct DesktopTheme::Sources {
  GtkSettings* settings = nullptr;
  gulong prefer_dark_handler = 0;
  gulong theme_name_handler = 0;
  GDBusConnection* bus = nullptr;
  guint portal_signal = 0;
  // Made together with the struct so the destructor can cancel the pending Read.
  GCancellable* cancellable = g_cancellable_new();
};

// Any other value gives none, which leaves the decision to GtkSettings.
std::optional<Theme> DesktopTheme::from_portal_scheme(unsigned value) {
  if (value == 1) return Theme::Dark;
  if (value == 2) return Theme::Light;
  return std::nullopt;
}

Theme DesktopTheme::from_gtk(bool prefer_dark, const char* theme_name) {
  if (prefer_dark) return Theme::Dark;
  std::string_view name = theme_name ? theme_name : "";
  // Only the ending counts: "Adwaita-dark" is dark, "Dark-Adwaita" is light. A null name is
  // treated as empty and gives light unless the flag is set.
  for (std::string_view suffix : {"-dark", ":dark", "-Dark"})
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return Theme::Dark;
  return Theme::Light;
}

DesktopTheme::DesktopTheme(Changed on_change) : on_change_(std::move(on_change)), sources_(new Sources) {
  sources_->settings = gtk_settings_get_default();
  // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK.
  auto on_gtk = +[](GObject*, GParamSpec*, gpointer self) { static_cast<DesktopTheme*>(self)->gtk_changed(); };
  if (sources_->settings) {
    sources_->prefer_dark_handler = g_signal_connect(sources_->settings, "notify::gtk-application-prefer-dark-theme",
                                                     G_CALLBACK(on_gtk), this);
    sources_->theme_name_handler =
        g_signal_connect(sources_->settings, "notify::gtk-theme-name", G_CALLBACK(on_gtk), this);
  }
  // The first answer comes from GtkSettings alone, since portal_ stays empty until the portal
  // replies.
  update();

  // Without a session bus or a portal the toolkit's settings alone decide.
  sources_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!sources_->bus) return;
  auto on_signal = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                       gpointer self) {
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    // The signal reports every portal setting; only the appearance colour scheme is acted on.
    if (std::strcmp(ns, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0) {
      auto scheme = scheme_value(value);
      // A value that is not 1 or 2 clears portal_, which hands the decision back to GtkSettings.
      static_cast<DesktopTheme*>(self)->portal_said(scheme ? from_portal_scheme(*scheme) : std::nullopt);
    }
    // Extracting with "v" gives a new reference, which is released here.
    g_variant_unref(value);
  };
  sources_->portal_signal =
      g_dbus_connection_signal_subscribe(sources_->bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  auto on_read = +[](GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
      // Cancelled: the theme object is gone. Any other error: no portal.
      g_error_free(error);
      return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    auto scheme = scheme_value(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    // The value and reply are released before the call because portal_said needs only the decoded
    // scheme.
    static_cast<DesktopTheme*>(self)->portal_said(scheme ? from_portal_scheme(*scheme) : std::nullopt);
  };
  // Asked without waiting: a portal that is slow to start must not hold up the start.
  g_dbus_connection_call(sources_->bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, sources_->cancellable, on_read, this);
}

DesktopTheme::~DesktopTheme() {
  // Cancelled before the unref so that a late Read reply lands in on_read's error branch, which
  // returns without touching this object.
  g_cancellable_cancel(sources_->cancellable);
  g_object_unref(sources_->cancellable);
  if (sources_->settings) {
    g_signal_handler_disconnect(sources_->settings, sources_->prefer_dark_handler);
    g_signal_handler_disconnect(sources_->settings, sources_->theme_name_handler);
  }
  if (sources_->bus) {
    // A zero id means the subscription was never made.
    if (sources_->portal_signal) g_dbus_connection_signal_unsubscribe(sources_->bus, sources_->portal_signal);
    g_object_unref(sources_->bus);
  }
  delete sources_;
}

void DesktopTheme::portal_said(std::optional<Theme> theme) {
  // Stored even when empty, so a later "no preference" clears an earlier portal answer.
  portal_ = theme;
  update();
}

void DesktopTheme::gtk_changed() { update(); }

// Light is the answer when neither source says anything.
void DesktopTheme::update() {
  Theme theme = Theme::Light;
  if (portal_) {
    theme = *portal_;
  } else if (sources_->settings) {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(sources_->settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
                 nullptr);
    theme = from_gtk(prefer_dark, name);
    g_free(name);
  }
  // The exchange reads the old value and stores the new one in one step, so on_change fires only
  // on a real change: two updates that both give Dark notify once.
  if (current_.exchange(theme) != theme && on_change_) on_change_(theme);
}

}  // namespace murmel::platform::linux_impl
