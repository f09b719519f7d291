#include "platform/linux/webkit_bridge.h"

#include <optional>

#include "platform/event_subscriptions.h"
#include "platform/linux/page_api_script.h"
#include "platform/linux/page_navigation_guard.h"
#include "platform/linux/page_scheme.h"
#include "util/log.h"

namespace murmel::platform::linux_impl {

using Json = nlohmann::ordered_json;

struct WebKitBridge::View {
  std::string window;
  WebKitWebView* web_view = nullptr;  // not owned; cleared when the view goes (main thread)
  WebKitBridge* bridge = nullptr;     // cleared when the bridge goes (main thread)
  gulong message_signal = 0;
  gulong load_signal = 0;
  WebKitUserContentManager* content = nullptr;
  EventSubscriptions subscriptions;

  // The latest "mic-level" not yet handed to the page, and whether one is on
  // its way or queued for the main thread.
  std::mutex level_mutex;
  std::optional<std::string> pending_level;
  bool level_in_flight = false;
  bool level_posted = false;
};

struct BridgeSignals {
  static gboolean message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data);
};

namespace {

constexpr std::string_view kWorld = kBridgeWorld;

const char* const kPagePatterns[] = {"murmel://localhost/*", nullptr};

void add_user_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, kPagePatterns,
                                               nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPagePatterns, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Hands one serialised event to the page's relay as an argument value, never
// as script text. `done` runs on the main thread when the page has taken it.
void send_event(WebKitWebView* web_view, const std::string& message, std::function<void()> done) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "message", g_variant_new_string(message.c_str()));
  auto* callback = done ? new std::function<void()>(std::move(done)) : nullptr;
  webkit_web_view_call_async_javascript_function(
      web_view, "if (typeof __murmelDeliver === 'function') __murmelDeliver(message);", -1,
      g_variant_builder_end(&builder), kBridgeWorld, "murmel://localhost/bridge", nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);  // a page still loading has no relay yet
        if (data) {
          auto* done = static_cast<std::function<void()>*>(data);
          (*done)();
          delete done;
        }
      },
      callback);
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const Json& value) {
  Json envelope = {{"ok", ok}, {"value", value}};
  std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* answer = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

// Main thread: hands the waiting level to the page, then the next one once
// the page has taken it.
void pump_levels(const std::shared_ptr<WebKitBridge::View>& view) {
  std::string next;
  {
    std::lock_guard lock(view->level_mutex);
    view->level_posted = false;
    if (!view->pending_level || !view->web_view) {
      view->level_in_flight = false;
      return;
    }
    next = std::move(*view->pending_level);
    view->pending_level.reset();
    view->level_in_flight = true;
  }
  send_event(view->web_view, next, [view] {
    {
      std::lock_guard lock(view->level_mutex);
      view->level_in_flight = false;
      if (!view->pending_level) return;
    }
    pump_levels(view);
  });
}

}  // namespace

gboolean BridgeSignals::message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
  auto* view = static_cast<WebKitBridge::View*>(data);
  // FALSE leaves the reply to WebKit, which gives the script nothing of ours.
  return view->bridge && view->bridge->on_message(*view, value, reply);
}

WebKitBridge::WebKitBridge(std::shared_ptr<MainLoop> loop, WebKitBridgeConfig config)
    : loop_(std::move(loop)), config_(std::make_shared<const WebKitBridgeConfig>(std::move(config))) {}

WebKitBridge::~WebKitBridge() {
  std::lock_guard lock(mutex_);
  for (auto& [window, view] : views_) {
    view->bridge = nullptr;
    if (view->content && view->message_signal) g_signal_handler_disconnect(view->content, view->message_signal);
    view->message_signal = 0;
    if (view->web_view && view->load_signal) g_signal_handler_disconnect(view->web_view, view->load_signal);
    view->load_signal = 0;
  }
}

void WebKitBridge::attach(const std::string& window, WebKitWebView* web_view) {
  auto view = std::make_shared<View>();
  view->window = window;
  view->web_view = web_view;
  view->bridge = this;
  view->content = webkit_web_view_get_user_content_manager(web_view);

  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  webkit_settings_set_enable_developer_extras(settings, config_->developer_extras);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  add_user_script(view->content, bridge_relay_script(), kBridgeWorld);
  add_user_script(view->content, page_api_script(), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(view->content, kMessageHandler, kBridgeWorld);
  // A new document has subscribed to nothing yet.
  view->load_signal =
      g_signal_connect(web_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED) static_cast<View*>(data)->subscriptions.clear();
                       }),
                       view.get());
  view->message_signal = g_signal_connect(view->content, "script-message-with-reply-received::murmel",
                                          G_CALLBACK(BridgeSignals::message), view.get());

  // The view may be destroyed first: forget it then, on the main thread.
  auto* holder = new std::weak_ptr<View>(view);
  g_object_weak_ref(
      G_OBJECT(web_view),
      [](gpointer data, GObject*) {
        auto* weak = static_cast<std::weak_ptr<View>*>(data);
        if (auto v = weak->lock()) {
          if (v->bridge) {
            std::lock_guard lock(v->bridge->mutex_);
            for (auto it = v->bridge->views_.begin(); it != v->bridge->views_.end(); ++it)
              if (it->second == v) {
                v->bridge->views_.erase(it);
                break;
              }
          }
          v->web_view = nullptr;
          v->content = nullptr;
          v->bridge = nullptr;
        }
        delete weak;
      },
      holder);

  std::lock_guard lock(mutex_);
  views_.emplace(window, std::move(view));
}

bool WebKitBridge::on_message(View& view, JSCValue* value, WebKitScriptMessageReply* reply) {
  // Only our own pages are answered: the address is checked at each message,
  // since the view may have moved on since the script was injected.
  const char* uri = view.web_view ? webkit_web_view_get_uri(view.web_view) : nullptr;
  if (!uri || !is_page_address(uri)) {
    log::warn(kBridgeLogTarget, "Ignored a bridge message from a page that is not the application's");
    return false;
  }
  BridgeCall call;
  call.window = view.window;
  {
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    nlohmann::json message = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    g_free(text);
    JSCContext* context = jsc_value_get_context(value);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      reply_with(reply, context, false, Json("The bridge received a malformed call"));
      return true;
    }
    call.command = message["cmd"].get<std::string>();
    if (message.contains("args") && !message["args"].is_null()) call.args = std::move(message["args"]);
  }

  // The reply and its context are kept until the answer, which may come from
  // any thread and is handed over on the main thread.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  auto loop = loop_;
  std::string command = call.command;
  SettleOnce settle(
      [loop, reply, context](bool ok, Json answer) {
        auto finish = [reply, context, ok, answer = std::move(answer)] {
          reply_with(reply, context, ok, answer);
          webkit_script_message_reply_unref(reply);
          g_object_unref(context);
        };
        if (loop->is_main()) {
          finish();
        } else if (!loop->post(finish)) {
          log::warn(kBridgeLogTarget, "An answer came after the main loop ended");
        }
      },
      "command " + command);

  if (handle_subscription_call(view.subscriptions, call, settle)) return true;
  if (handle_service_call(config_->services, call, settle)) return true;
  if (!config_->dispatch || !config_->dispatch(std::move(call), settle)) settle(false, Json(bridge_command_not_found(command)));
  return true;
}

void prepare_page_view(WebKitBridge& bridge, const std::string& window, WebKitWebView* view) {
  bridge.attach(window, view);
  guard_page_navigation(view, bridge.services().open_url);
}

util::Status WebKitBridge::deliver(std::string_view window, std::string_view event, const EventPayload& payload) {
  Json message = {{"event", event}, {"payload", payload}};
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);

  std::vector<std::shared_ptr<View>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& [label, view] : views_)
      if ((window.empty() || label == window) && view->subscriptions.wants(event)) targets.push_back(view);
  }
  if (targets.empty()) return {};

  if (event != kMicLevelEvent) {
    return loop_->post([targets, text = std::move(text)] {
      for (auto& view : targets)
        if (view->web_view) send_event(view->web_view, text, nullptr);
    });
  }

  // Levels: one on its way per view at most; a newer one replaces the
  // waiting one, so a slow page never builds a backlog.
  util::Status status;
  for (auto& view : targets) {
    bool post = false;
    {
      std::lock_guard lock(view->level_mutex);
      view->pending_level = text;
      if (!view->level_in_flight && !view->level_posted) post = view->level_posted = true;
    }
    if (post) status = loop_->post([view] { pump_levels(view); });
  }
  return status;
}

}  // namespace murmel::platform::linux_impl
