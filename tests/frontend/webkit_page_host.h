#pragma once
// A real WebKitGTK window on a private X server, for driving our pages as a
// user's window would show them: load an address, run script in the page,
// wait for conditions with bounds, take a snapshot.
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "util/result.h"

namespace murmel::frontend_test {

// Starts Xvfb, points the process at it with fresh HOME and XDG folders and
// initialises GTK, once per process. Empty when ready, else the reason.
std::string ensure_desktop();
// The private X server's display, ":N".
std::string desktop_display();

// Runs the default main context until `done` or the time-out; true if done.
bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

class PageHost {
 public:
  PageHost(WebKitWebContext* context, int width = 680, int height = 570);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWidget* window() const { return window_; }
  void show();
  // The window's X id, for xdotool; "" before it is shown.
  std::string x_window() const;

  // Loads and waits for the load to finish; fails on a load error.
  util::Status load(const std::string& uri);
  util::Status load_html(const std::string& html, const std::string& base_uri);
  std::string uri() const;
  std::string title() const;

  // Runs `body` as an async function in the page's world (or `world`) and
  // answers its result as JSON; a thrown error or rejection fails.
  util::Result<nlohmann::json> run(const std::string& body, const char* world = nullptr,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Starts `body` without waiting for it.
  void start(const std::string& body, const char* world = nullptr);

  // The visible part of the view as a PNG file.
  util::Status snapshot(const std::filesystem::path& png);

 private:
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// True when the PNG has at least `min_colours` distinct pixel values.
bool png_has_content(const std::filesystem::path& png, int min_colours = 3);

}  // namespace murmel::frontend_test
