// The clipboard outlives the program: at exit our X11 clipboard owner hands
// what it owns to the desktop's clipboard manager. The manager here is a
// small ICCCM one on a private Xvfb that keeps the UTF-8 text it fetched.
#include "platform/linux/x11_clipboard_owner.h"

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "../keyhook/xvfb_server.h"

namespace {

using namespace std::chrono_literals;

// Owns CLIPBOARD_MANAGER; on SAVE_TARGETS fetches the clipboard's UTF-8 text
// from its owner, then answers the request.
class TinyClipboardManager {
 public:
  // Takes CLIPBOARD_MANAGER on its own connection with an unmapped 1x1 window; XSync makes the
  // ownership take effect before the thread starts and before owns() is asked.
  explicit TinyClipboardManager(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    manager_ = XInternAtom(display_, "CLIPBOARD_MANAGER", False);
    XSetSelectionOwner(display_, manager_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~TinyClipboardManager() {
    // The thread must finish before the display it polls is closed.
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  bool owns() { return XGetSelectionOwner(display_, manager_) == window_; }
  std::optional<std::string> kept() {
    std::lock_guard lock(mutex_);
    return kept_;
  }

 private:
  void run() {
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom into = XInternAtom(display_, "KEPT", False);
    XSelectionRequestEvent pending{};
    bool waiting = false;
    // Polling XPending with a 5 ms sleep, rather than blocking in XNextEvent, lets the loop notice
    // stop_.
    while (!stop_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest && event.xselectionrequest.selection == manager_) {
          pending = event.xselectionrequest;
          waiting = true;
          // The request is held while the clipboard's owner is asked for UTF8_STRING into the KEPT
          // property on this window; the answer arrives as SelectionNotify.
          XConvertSelection(display_, clipboard, utf8, into, window_, CurrentTime);
        } else if (event.type == SelectionNotify && waiting) {
          Atom type;
          int format;
          unsigned long count, after;
          unsigned char* data = nullptr;
          // A None property means the owner refused. Otherwise up to 1<<20 32-bit units are read
          // and the property is deleted as it is read; for 8-bit data, count is the number of
          // bytes.
          if (event.xselection.property != None &&
              XGetWindowProperty(display_, window_, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                                 &after, &data) == Success && data) {
            std::lock_guard lock(mutex_);
            kept_ = std::string(reinterpret_cast<char*>(data), count);
            XFree(data);
          }
          // Reports the save to the original requestor as done, naming the property it asked for.
          XSelectionEvent reply{};
          reply.type = SelectionNotify;
          reply.requestor = pending.requestor;
          reply.selection = pending.selection;
          reply.target = pending.target;
          reply.property = pending.property;
          reply.time = pending.time;
          XSendEvent(display_, pending.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
          XFlush(display_);
          waiting = false;
        }
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  Display* display_;
  Window window_;
  Atom manager_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::optional<std::string> kept_;
  std::thread thread_;
};

TEST(ClipboardHandover, TheManagerKeepsOurTextAfterWeGo) {
  tobrin_keys::testing_x11::XvfbServer x;
  ASSERT_TRUE(x.ok()) << x.error();
  TinyClipboardManager manager(x.display());
  // The manager must own CLIPBOARD_MANAGER before the hand-over looks for one.
  ASSERT_TRUE(manager.owns());
  {
    auto clipboard = murmel::platform::linux_impl::make_x11_clipboard_owner({x.display()});
    ASSERT_TRUE(clipboard->write_text("Dor torácica há três dias").ok());
    murmel::platform::linux_impl::hand_clipboard_to_manager(*clipboard, 5s);
  }
  // The owner was destroyed when the block closed, so this text can only come from the manager;
  // the accented characters check that the UTF-8 bytes arrive unchanged.
  EXPECT_EQ(manager.kept(), std::optional<std::string>("Dor torácica há três dias"));
}

TEST(ClipboardHandover, WithoutAManagerItReturnsAtOnce) {
  tobrin_keys::testing_x11::XvfbServer x;
  ASSERT_TRUE(x.ok()) << x.error();
  auto clipboard = murmel::platform::linux_impl::make_x11_clipboard_owner({x.display()});
  ASSERT_TRUE(clipboard->write_text("texto").ok());
  const auto started = std::chrono::steady_clock::now();
  // A fresh Xvfb has no CLIPBOARD_MANAGER owner; a 30 s timeout checked against a 20 s bound shows
  // the call does not wait out its timeout.
  murmel::platform::linux_impl::hand_clipboard_to_manager(*clipboard, 30s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

}  // namespace
