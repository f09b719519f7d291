/*
 * Keeps one process-wide WebKitWebContext, created on first use with an optional data folder, and
 * a list of hooks that the window layer runs for each new web view. The folder has to be set
 * before the context's first use; afterwards a call only reports whether the folder matches. Hooks
 * are appended and run in the order they were registered.
 */
#include "platform/linux/web_context.h"

#include <mutex>
#include <vector>

#include "platform/linux/web_view_hooks.h"

namespace murmel::platform::linux_impl {
namespace {

struct ContextState {
  std::optional<std::filesystem::path> data_directory;
  WebKitWebContext* context = nullptr;  // lives as long as the process
  std::vector<WebViewCreated> hooks;
};

ContextState& context_state() {
  // Never destroyed: web views may outlive static destruction order.
  static auto* state = new ContextState();
  return *state;
}

}  // namespace

bool set_web_context_data_directory(const std::filesystem::path& folder) {
  auto& state = context_state();
  // Once the context exists the folder cannot change: the same folder reports true, and any other
  // folder reports false.
  if (state.context) return state.data_directory == folder;
  state.data_directory = folder;
  return true;
}

WebKitWebContext* shared_web_context() {
  auto& state = context_state();
  if (state.context) return state.context;
  if (state.data_directory) {
    const auto data = state.data_directory->string();
    // The cache lives inside the data folder, as "<data>/cache".
    const auto cache = (*state.data_directory / "cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    state.context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    state.context = webkit_web_context_new();
  }
  return state.context;
}

void on_web_view_created(WebViewCreated hook) { context_state().hooks.push_back(std::move(hook)); }

void run_web_view_hooks(const std::string& window_label, WebKitWebView* view) {
  // Runs every registered hook, in registration order, for this view.
  for (const auto& hook : context_state().hooks) hook(window_label, view);
}

}  // namespace murmel::platform::linux_impl
