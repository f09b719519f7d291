/*
 * Provides the D-Bus side of tray tests: PrivateSessionBus forks a dbus-daemon and reads the bus
 * address it prints through a pipe; StatusNotifierWatcher serves the watcher interface on that bus
 * from its own thread and GMainContext and records each registered item; DbusMenuClient makes
 * blocking calls on a separate connection to read item properties, fetch a menu layout and send
 * clicks. The bus has to exist first, since the other two connect to its address. Watcher state is
 * shared between its thread and callers under one mutex, with a condition variable that wakes
 * wait_until_owned.
 */
#include "status_notifier_bus.h"

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace murmel::app::testing {

PrivateSessionBus::PrivateSessionBus() {
  int fds[2];
  // If the pipe cannot be made, pid_ stays -1 and the address stays empty.
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  // In the child: --print-address=<fd> makes the daemon write its address into the inherited write
  // end. If exec fails, _exit(127) ends the child at once, so it never runs the parent's test code
  // or exit handlers.
  if (pid_ == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const std::string print = "--print-address=" + fd;
    ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", print.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  // Reads one character at a time until a newline, end of file, a read error or the ten-second
  // deadline; each poll waits at most 100 ms, so the deadline is checked often.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    // A read of zero bytes means the daemon closed its end, so the loop stops with whatever
    // arrived.
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  ::close(fds[0]);
  // Left empty when nothing arrived, which address() reports as a daemon that did not start.
  address_ = line;
}

PrivateSessionBus::~PrivateSessionBus() {
  // pid_ is positive only in the parent after a successful fork; SIGTERM stops the daemon and
  // waitpid reaps it.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

namespace {

// Introspection data for the one interface that run() registers; on_call and on_get serve all of
// its methods and properties.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Authenticates as a client and marks the link as a message-bus connection, so it says Hello and
// can own names; it returns null on failure because no error is requested.
GDBusConnection* connect_to(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

}  // namespace

// Shared by the watcher object and its thread; the context and loop exist from construction on and
// are released only when the State goes.
struct StatusNotifierWatcher::State {
  std::string address;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GDBusConnection* connection = nullptr;
  // Guards owned and items; mutable so the const items() can lock it.
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool owned = false;
  std::vector<Item> items;
  std::thread thread;

  ~State() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<State*>(data);
    const gchar* service = nullptr;
    // Both methods take a single string, borrowed with &s for as long as parameters lives.
    g_variant_get(parameters, "(&s)", &service);
    // Only item registrations are recorded; a host registration just gets its empty reply.
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      {
        std::lock_guard lock(self->mutex);
        self->items.push_back({sender, service});
      }
      self->changed.notify_all();
      // The signal joins the sender's unique name and the service only when the service is a path:
      // ":1.5" with "/StatusNotifierItem" announces ":1.5/StatusNotifierItem", while a service
      // given as a bus name announces ":1.5" alone.
      const std::string announced = std::string(sender) + (service[0] == '/' ? service : "");
      g_dbus_connection_emit_signal(connection, nullptr, path, interface, "StatusNotifierItemRegistered",
                                    g_variant_new("(s)", announced.c_str()), nullptr);
    }
    // Every call is answered, so the registering side's blocking call returns.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError**, gpointer data) {
    auto* self = static_cast<State*>(data);
    // A host is always reported as registered and the version as 0; any other property name falls
    // through to the item list, each entry built as bus name followed by object path.
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex);
    for (const auto& item : self->items)
      g_variant_builder_add(&builder, "s", (item.bus_name + item.object_path).c_str());
    return g_variant_builder_end(&builder);
  }

  static void on_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* self = static_cast<State*>(data);
    // Announces the host once the name is owned, then sets owned under the lock and wakes anyone
    // in wait_until_owned.
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierHostRegistered", nullptr, nullptr);
    {
      std::lock_guard lock(self->mutex);
      self->owned = true;
    }
    self->changed.notify_all();
  }

  void run() {
    // Made thread-default before connecting, so the object's and the name's callbacks are
    // dispatched on this thread's loop rather than the test thread's.
    g_main_context_push_thread_default(context);
    connection = connect_to(address);
    guint registration = 0;
    guint owner = 0;
    // On a failed connection the thread returns at once and owned never becomes true, so
    // wait_until_owned times out.
    if (connection) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
      // Static so the table outlives the registration; there is no setter because every property
      // is read-only.
      static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
      registration = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      owner = g_bus_own_name_on_connection(connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                           on_acquired, nullptr, this, nullptr);
      // Runs until the destructor posts a quit, then releases the name, the object and the
      // connection in reverse order.
      g_main_loop_run(loop);
      g_bus_unown_name(owner);
      g_dbus_connection_unregister_object(connection, registration);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_context_pop_thread_default(context);
  }
};

StatusNotifierWatcher::StatusNotifierWatcher(const std::string& bus_address) : state_(std::make_shared<State>()) {
  state_->address = bus_address;
  // The thread gets a raw pointer; state_ keeps the State alive until the destructor has joined
  // the thread.
  state_->thread = std::thread([state = state_.get()] { state->run(); });
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  // The quit is handed to the watcher's own context so that it runs on the loop's thread; join
  // then waits for run() to finish its teardown.
  g_main_context_invoke(
      state_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  state_->thread.join();
}

bool StatusNotifierWatcher::wait_until_owned(std::chrono::milliseconds bound) {
  std::unique_lock lock(state_->mutex);
  // Returns true as soon as owned is set, or owned's value once the bound has passed.
  return state_->changed.wait_for(lock, bound, [&] { return state_->owned; });
}

std::vector<StatusNotifierWatcher::Item> StatusNotifierWatcher::items() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy taken under the lock, so the caller never shares the list with the watcher
  // thread.
  return state_->items;
}

// Null when the connection fails; every call below then reports failure instead of calling out.
DbusMenuClient::DbusMenuClient(const std::string& bus_address) : connection_(connect_to(bus_address)) {}

DbusMenuClient::~DbusMenuClient() {
  if (connection_) g_object_unref(static_cast<GDBusConnection*>(connection_));
}

std::optional<std::string> DbusMenuClient::item_property(const StatusNotifierWatcher::Item& item,
                                                          const std::string& name) {
  if (!connection_) return std::nullopt;
  // A registered value that does not start with "/" is a bus name, and the item then sits at the
  // default path "/StatusNotifierItem".
  const std::string path = item.object_path.starts_with("/") ? item.object_path : "/StatusNotifierItem";
  // Properties.Get with a five-second timeout; demanding the reply type (v) turns a malformed
  // reply into a null reply.
  GVariant* reply = g_dbus_connection_call_sync(
      static_cast<GDBusConnection*>(connection_), item.bus_name.c_str(), path.c_str(),
      "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> out;
  // Only string and object-path values are returned; any other type gives an empty result even
  // though the call succeeded.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) || g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
    out = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return out;
}

std::optional<std::string> DbusMenuClient::menu_path(const StatusNotifierWatcher::Item& item) {
  return item_property(item, "Menu");
}

namespace {

// Turns one layout node (id, properties, children) into an entry, recursing into each child, which
// arrives wrapped in a variant. Without the matching property, the type is "standard", the label
// is empty, the entry is enabled and it is not a submenu.
ExportedEntry read_entry(GVariant* node) {
  ExportedEntry entry;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The @ forms hand back new references to the property dict and the children array, which are
  // released at the end.
  g_variant_get(node, "(i@a{sv}@av)", &entry.id, &props, &children);
  entry.type = "standard";
  const gchar* text = nullptr;
  if (g_variant_lookup(props, "type", "&s", &text)) entry.type = text;
  if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
  gboolean enabled = TRUE;
  if (g_variant_lookup(props, "enabled", "b", &enabled)) entry.enabled = enabled;
  // Only the exact value "submenu" marks a submenu.
  if (g_variant_lookup(props, "children-display", "&s", &text)) entry.submenu = g_strcmp0(text, "submenu") == 0;
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  while (g_variant_iter_next(&iter, "v", &child)) {
    entry.children.push_back(read_entry(child));
    g_variant_unref(child);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return entry;
}

}  // namespace

std::optional<std::vector<ExportedEntry>> DbusMenuClient::layout(const std::string& bus_name,
                                                                 const std::string& menu_path) {
  if (!connection_) return std::nullopt;
  const gchar* no_properties[] = {nullptr};
  // GetLayout from parent 0, the root, with depth -1 for every level and an empty name list, which
  // asks for all properties.
  GVariant* reply = g_dbus_connection_call_sync(
      static_cast<GDBusConnection*>(connection_), bus_name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu",
      "GetLayout", g_variant_new("(ii^as)", 0, -1, no_properties), G_VARIANT_TYPE("(u(ia{sv}av))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return std::nullopt;
  guint revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  auto entry = read_entry(root);
  g_variant_unref(root);
  g_variant_unref(reply);
  // The revision is ignored, and only the root's children are returned, not the root entry itself.
  return entry.children;
}

bool DbusMenuClient::click(const std::string& bus_name, const std::string& menu_path, int id) {
  if (!connection_) return false;
  // Sends the "clicked" event with int32 0 as data and timestamp 0; the reply type is not checked,
  // so any reply counts as success.
  GVariant* reply = g_dbus_connection_call_sync(
      static_cast<GDBusConnection*>(connection_), bus_name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu",
      "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace murmel::app::testing
