/*
 * Serves the X11 CLIPBOARD selection from a private Xlib connection and a thread of its own.
 * Public calls post jobs to a locked queue, wake the thread through an eventfd and wait on a
 * promise for a bounded time. The thread loop runs jobs, dispatches X events and expires
 * deadlines. Owning takes a server time stamp, claims the selection and answers requests from the
 * current offer, with large data sent as INCR transfers. Reading converts the selection into a
 * property on our window, one read at a time, falling back from UTF8_STRING to STRING. Hand-over
 * asks the clipboard manager to save our targets.
 */
#include "platform/linux/x11_clipboard_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
// Xlib's Status macro would rename util::Status.
#undef Status

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/linux/gtk_system_clipboard.h"

namespace murmel::platform::linux_impl {
namespace {

// Errors on our connections (a requestor window that went away) are
// expected and ignored; others go to whichever handler was there before.
std::mutex g_handler_mutex;
// Displays whose errors the shared handler swallows; the set is process-wide and guarded by
// g_handler_mutex, because Xlib has only one error handler per process.
std::set<Display*> g_our_displays;
XErrorHandler g_previous_handler = nullptr;
bool g_handler_installed = false;

// Returning 0 for one of our displays ignores the error. For any other display the call is passed
// on to the handler found at install time, or ignored if there was none.
int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(g_handler_mutex);
    if (g_our_displays.count(display)) return 0;
  }
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

// Installs on_x_error only on the first call and keeps the handler it replaced for chaining.
// release_display only takes the display out of the set; the handler stays installed.
void adopt_display(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  g_our_displays.insert(display);
  if (!g_handler_installed) {
    g_previous_handler = XSetErrorHandler(on_x_error);
    g_handler_installed = true;
  }
}

void release_display(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  g_our_displays.erase(display);
}

// Interned once per connection with only_if_exists False, so names the server has not seen yet are
// created. INTEGER and ATOM are predefined and need no round trip.
struct Atoms {
  Atom clipboard, targets, timestamp, incr, utf8, text, plain_utf8, uri_list, gnome_copied, integer, atom, read_into,
      stamp, manager, save_targets, saved;
  explicit Atoms(Display* d) {
    const auto intern = [d](const char* name) { return XInternAtom(d, name, False); };
    clipboard = intern("CLIPBOARD");
    targets = intern("TARGETS");
    timestamp = intern("TIMESTAMP");
    incr = intern("INCR");
    utf8 = intern("UTF8_STRING");
    text = intern("TEXT");
    plain_utf8 = intern("text/plain;charset=utf-8");
    uri_list = intern("text/uri-list");
    gnome_copied = intern("x-special/gnome-copied-files");
    integer = XA_INTEGER;
    atom = XA_ATOM;
    // read_into is the property on our window that owners write into during our reads, stamp is
    // used by server_time, and saved receives the manager's answer during a hand-over.
    read_into = intern("MURMEL_CLIPBOARD_READ");
    stamp = intern("MURMEL_TIMESTAMP");
    manager = intern("CLIPBOARD_MANAGER");
    save_targets = intern("SAVE_TARGETS");
    saved = intern("MURMEL_SAVE_TARGETS");
  }
};

// What we offer while we own the clipboard: target -> bytes.
struct Offer {
  // TARGETS and TIMESTAMP are not stored here; answer() builds them on each request.
  std::map<Atom, std::string> targets;
  // Only write_text sets this. After write_file_list it stays empty, so read_text while we own
  // files answers with no text.
  std::optional<std::string> text;  // read_text's answer while we own it
};

// One INCR transfer to a requestor, chunk by chunk as it deletes the property.
struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  std::shared_ptr<const std::string> data;
  // Bytes already written; the next chunk is min(chunk_, size - sent) bytes.
  std::size_t sent = 0;
  bool finished = false;  // the closing zero-length chunk went out
};

// Our own read of another application's clipboard.
struct PendingRead {
  // Set from options_.wait; expire_read compares against it on each loop pass.
  std::chrono::steady_clock::time_point deadline;
  // Starts as UTF8_STRING and becomes XA_STRING on the Latin-1 fallback; decoded() converts by
  // this value.
  Atom target;
  bool incr = false;
  std::string bytes;
  std::function<void(util::Result<std::optional<std::string>>)> done;
};

class X11ClipboardOwner final : public Clipboard {
 public:
  // On any failure display_ stays null, the reason goes to unavailable_, and no thread is started.
  // Every public call then fails with that reason.
  explicit X11ClipboardOwner(X11ClipboardOptions options) : options_(std::move(options)) {
    std::string name = options_.display;
    if (name.empty()) {
      const char* env = std::getenv("DISPLAY");
      name = env ? env : "";
    }
    if (name.empty()) {
      unavailable_ = "no X display (DISPLAY is not set)";
      return;
    }
    display_ = XOpenDisplay(name.c_str());
    if (!display_) {
      unavailable_ = "cannot open the X display " + name;
      return;
    }
    adopt_display(display_);
    atoms_.emplace(display_);
    // A 1x1 window that is never mapped. It is the selection owner, the requestor for our own
    // reads, and the holder of the read and stamp properties.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    // PropertyNotify on our window is needed by server_time and by INCR reads.
    XSelectInput(display_, window_, PropertyChangeMask);
    // The server reports its request limit in 4-byte units; the extended limit is 0 when the
    // extension is absent.
    const long max_request = XExtendedMaxRequestSize(display_) ? XExtendedMaxRequestSize(display_)
                                                               : XMaxRequestSize(display_);
    // A maximum of 65535 units gives 65535*4-1024 = 261116 bytes, which is under the 262144 cap. A
    // larger extended limit is capped at 256 KiB. The 1024 bytes leave room for the request
    // header.
    chunk_ = std::min<std::size_t>(static_cast<std::size_t>(max_request) * 4 - 1024, 256 * 1024);
    XFlush(display_);
    // Non-blocking, so the drain loop in loop() stops once the counter is empty.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, after every field the loop reads has been set.
    thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
  }

  // Stop, then wake, so the poll returns at once instead of after up to 1000 ms. The join comes
  // before the window and display go, since the thread uses both.
  ~X11ClipboardOwner() override {
    if (!display_) return;
    thread_.request_stop();
    wake();
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    release_display(display_);
    ::close(wake_);
  }

  bool available() const override { return display_ != nullptr; }

  // The loop releases the promise itself at the hand-over deadline. The extra 500 ms cover the
  // time before the thread picks up the job. A timeout is ignored.
  void hand_to_manager(std::chrono::milliseconds wait) {
    if (!display_) return;
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    post([this, done, wait] { start_handover(done, wait); });
    (void)future.wait_for(wait + std::chrono::milliseconds(500));
  }

  // Runs start_read on the clipboard thread and blocks the caller on its result.
  util::Result<std::optional<std::string>> read_text() override {
    using R = util::Result<std::optional<std::string>>;
    if (!display_) return util::fail("OpenClipboard failed: " + unavailable_);
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    // The callback may run at once inside start_read or later from an event or a deadline. Either
    // way it sets the promise exactly once.
    post([this, promise] {
      start_read([promise](R result) { promise->set_value(std::move(result)); });
    });
    // The read itself ends at its own deadline; a little more for the hand-over.
    if (future.wait_for(options_.wait + std::chrono::milliseconds(500)) != std::future_status::ready) {
      return util::fail("OpenClipboard failed: the clipboard thread did not answer in time");
    }
    return future.get();
  }

  // The same bytes go under UTF8_STRING, text/plain;charset=utf-8 and TEXT; requests for TEXT are
  // answered with type UTF8_STRING.
  util::Status write_text(const std::string& text) override {
    auto offer = std::make_shared<Offer>();
    for (Atom target : {atoms_ ? atoms_->utf8 : 0, atoms_ ? atoms_->plain_utf8 : 0, atoms_ ? atoms_->text : 0}) {
      offer->targets[target] = text;
    }
    offer->text = text;
    return take_ownership(std::move(offer));
  }

  // For two files with URIs U1 and U2, uri_list becomes "U1\r\nU2\r\n" and gnome_copied becomes
  // "copy\nU1\nU2". A relative path fails before ownership is taken.
  util::Status write_file_list(const std::vector<std::filesystem::path>& files) override {
    auto offer = std::make_shared<Offer>();
    std::string uri_list, gnome_copied = "copy";
    for (const auto& file : files) {
      auto uri = file_uri(file);
      if (!uri) return util::fail("SetClipboardData failed: not an absolute path: " + file.string());
      uri_list += *uri + "\r\n";
      gnome_copied += "\n" + *uri;
    }
    if (atoms_) {
      offer->targets[atoms_->uri_list] = uri_list;
      offer->targets[atoms_->gnome_copied] = gnome_copied;
    }
    return take_ownership(std::move(offer));
  }

 private:
  // ---- hand-over to the clipboard thread ----
  void post(std::function<void()> job) {
    {
      // Jobs run in posting order on the next loop pass.
      std::lock_guard lock(jobs_mutex_);
      jobs_.push_back(std::move(job));
    }
    wake();
  }
  void wake() {
    // Adds 1 to the eventfd counter; a failed write is ignored and the poll timeout still lets the
    // loop run.
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }

  // If the wait times out, the job stays queued and may still take ownership later. The promise is
  // shared, so that late set_value stays valid.
  util::Status take_ownership(std::shared_ptr<Offer> offer) {
    if (!display_) return util::fail("OpenClipboard failed: " + unavailable_);
    auto promise = std::make_shared<std::promise<util::Status>>();
    auto future = promise->get_future();
    post([this, promise, offer = std::move(offer)]() mutable {
      promise->set_value(own(std::move(offer)));
    });
    if (future.wait_for(options_.wait) != std::future_status::ready) {
      return util::fail("OpenClipboard failed: the clipboard thread did not answer in time");
    }
    return future.get();
  }

  // ---- on the clipboard thread ----
  void loop(std::stop_token stop) {
    // Jobs run first so a posted ownership or read starts before queued events are seen. All
    // pending events are then drained, deadlines are checked, and output is flushed before
    // sleeping.
    while (!stop.stop_requested()) {
      run_jobs();
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      expire_read();
      XFlush(display_);
      // While a read or hand-over is pending the poll wakes every 20 ms, so their deadlines are
      // checked promptly; otherwise it wakes every 1000 ms.
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, read_ || handover_ ? 20 : 1000);
      std::uint64_t drained;
      // Empties the counter so the next poll blocks until a new post.
      while (::read(wake_, &drained, sizeof drained) > 0) {
      }
    }
    // On shutdown a pending reader gets an error and a hand-over waiter is released, so no caller
    // waits out its full timeout.
    if (read_) finish_read(util::fail("OpenClipboard failed: the clipboard is closing"));
    finish_handover();
  }

  // The queue is swapped out under the lock and run without it, so a job that posts again goes to
  // the next round rather than deadlocking.
  void run_jobs() {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard lock(jobs_mutex_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
  }

  // A server time stamp for the ownership, from a zero-length property change.
  Time server_time() {
    // A zero-length append leaves the value unchanged but still makes the server send a
    // PropertyNotify that carries the server time, which ICCCM wants for ownership instead of
    // CurrentTime.
    XChangeProperty(display_, window_, atoms_->stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    // Blocks until that one event arrives; other events stay queued for handle().
    XIfEvent(
        display_, &event,
        [](Display*, XEvent* e, XPointer arg) -> Bool {
          auto* self = reinterpret_cast<X11ClipboardOwner*>(arg);
          return e->type == PropertyNotify && e->xproperty.window == self->window_ &&
                 e->xproperty.atom == self->atoms_->stamp;
        },
        reinterpret_cast<XPointer>(this));
    return event.xproperty.time;
  }

  // XSetSelectionOwner reports no failure, so ownership is confirmed by reading the owner back. On
  // success the previous offer is replaced and its time becomes the cut-off for answer().
  util::Status own(std::shared_ptr<Offer> offer) {
    const Time time = server_time();
    XSetSelectionOwner(display_, atoms_->clipboard, window_, time);
    if (XGetSelectionOwner(display_, atoms_->clipboard) != window_) {
      return util::fail("OpenClipboard failed: another application kept the clipboard");
    }
    offer_ = std::move(offer);
    owned_since_ = time;
    return {};
  }

  void handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest: answer(event.xselectionrequest); break;
      case SelectionClear:
        // Another client took the clipboard: later requests are refused and read_text goes to the
        // new owner.
        if (event.xselectionclear.selection == atoms_->clipboard) offer_.reset();
        break;
      case PropertyNotify: on_property(event.xproperty); break;
      case SelectionNotify:
        // The manager's answer to SAVE_TARGETS ends the hand-over, whether it succeeded or not.
        if (event.xselection.selection == atoms_->manager) {
          finish_handover();
          break;
        }
        on_selection_notify(event.xselection);
        break;
      default: break;
    }
  }

  // A reply is always sent; property None in it tells the requestor its request was refused, so it
  // is not left waiting.
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Old clients name no property: the target stands in for it.
    const Atom property = request.property != None ? request.property : request.target;
    // Requests stamped before our ownership began are refused; CurrentTime is accepted.
    const bool ours = offer_ && request.selection == atoms_->clipboard &&
                      (request.time == CurrentTime || request.time >= owned_since_);
    if (ours) {
      if (request.target == atoms_->targets) {
        // TARGETS lists TARGETS, TIMESTAMP and then every offered target.
        std::vector<Atom> list{atoms_->targets, atoms_->timestamp};
        for (const auto& [target, bytes] : offer_->targets) list.push_back(target);
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.property = property;
      } else if (request.target == atoms_->timestamp) {
        // Xlib takes format-32 data as longs, so the Time is passed as one long.
        const long stamp = static_cast<long>(owned_since_);
        XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&stamp), 1);
        reply.property = property;
      } else if (auto it = offer_->targets.find(request.target); it != offer_->targets.end()) {
        const Atom type = request.target == atoms_->text ? atoms_->utf8 : request.target;
        send_data(request.requestor, property, type, std::make_shared<const std::string>(it->second));
        reply.property = property;
      }
    }
    // With an empty event mask the event goes to the client that created the requestor window.
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  }

  void send_data(Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data) {
    // Data up to chunk_ bytes goes out in one property write.
    if (data->size() <= chunk_) {
      XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
      return;
    }
    // INCR: announce the size; each deletion of the property by the
    // requestor asks for the next chunk, a zero-length one ends it.
    XSelectInput(display_, requestor, PropertyChangeMask);
    // The INCR announcement carries the total size as one format-32 item.
    const long size = static_cast<long>(data->size());
    XChangeProperty(display_, requestor, property, atoms_->incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    // A new request on the same requestor and property replaces a transfer that was still running
    // there.
    std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    transfers_.push_back(Transfer{requestor, property, type, std::move(data)});
  }

  // Changes on our own window belong to our reads; changes on other windows belong to outgoing
  // INCR transfers.
  void on_property(const XPropertyEvent& event) {
    if (event.window == window_) {
      if (read_ && read_->incr && event.atom == atoms_->read_into && event.state == PropertyNewValue) read_chunk();
      return;
    }
    // Only the requestor's deletion of the property asks for the next chunk.
    if (event.state != PropertyDelete) return;
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->requestor != event.window || it->property != event.atom) continue;
      if (it->finished) {
        transfers_.erase(it);
      } else {
        // With 600 KiB and 256 KiB chunks, successive deletions get 256, 256 and 88 KiB, then a
        // zero-length chunk that ends the transfer. The first deletion removes the INCR
        // announcement itself.
        const std::size_t n = std::min(chunk_, it->data->size() - it->sent);
        XChangeProperty(display_, it->requestor, it->property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data->data() + it->sent), static_cast<int>(n));
        it->sent += n;
        if (n == 0) it->finished = true;
        if (it->finished) transfers_.erase(it);
      }
      break;
    }
    // We stop watching the requestor's property events once no transfer to it remains.
    if (std::none_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) { return t.requestor == event.window; })) {
      XSelectInput(display_, event.window, NoEventMask);
    }
  }

  // ---- reading another application's clipboard ----
  void start_read(std::function<void(util::Result<std::optional<std::string>>)> done) {
    // Only one outside read at a time; a second caller fails at once instead of queueing.
    if (read_) {
      done(util::fail("OpenClipboard failed: another read of the clipboard is under way"));
      return;
    }
    const Window owner = XGetSelectionOwner(display_, atoms_->clipboard);
    if (owner == None) {
      done(std::optional<std::string>());
      return;
    }
    // While we own the clipboard the answer comes straight from the offer, without a round trip
    // through the server.
    if (owner == window_ && offer_) {
      done(offer_->text);
      return;
    }
    // The old property is deleted first, so a stale value cannot be taken for the answer.
    read_ = PendingRead{std::chrono::steady_clock::now() + options_.wait, atoms_->utf8, false, {}, std::move(done)};
    XDeleteProperty(display_, window_, atoms_->read_into);
    XConvertSelection(display_, atoms_->clipboard, atoms_->utf8, atoms_->read_into, window_, CurrentTime);
  }

  void on_selection_notify(const XSelectionEvent& event) {
    if (!read_ || event.requestor != window_ || event.selection != atoms_->clipboard) return;
    // Property None means the owner refused this target.
    if (event.property == None) {
      if (read_->target == atoms_->utf8) {
        // Owners that only know Latin-1 text.
        read_->target = XA_STRING;
        XConvertSelection(display_, atoms_->clipboard, XA_STRING, atoms_->read_into, window_, CurrentTime);
        return;
      }
      finish_read(std::optional<std::string>());
      return;
    }
    Atom type;
    std::string bytes;
    // take_property also deletes the property, which an INCR owner reads as a request for the next
    // chunk.
    if (!take_property(type, bytes)) {
      finish_read(std::optional<std::string>());
      return;
    }
    if (type == atoms_->incr) {
      read_->incr = true;  // the deletion above asked for the first chunk
      return;
    }
    read_->bytes = std::move(bytes);
    finish_read(decoded());
  }

  // Each new value is appended and deleted, which asks for the next chunk; a zero-length chunk
  // ends the transfer.
  void read_chunk() {
    Atom type;
    std::string bytes;
    if (!take_property(type, bytes)) return;
    if (bytes.empty()) {
      finish_read(decoded());
      return;
    }
    read_->bytes += bytes;
  }

  // Reads our read property whole and deletes it.
  bool take_property(Atom& type, std::string& bytes) {
    // The length 0x1fffffff, counted in 32-bit units, reads the whole value at once, and True
    // deletes it after the read.
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, atoms_->read_into, 0, 0x1fffffff, True, AnyPropertyType, &type, &format,
                           &items, &remaining, &data) != Success) {
      return false;
    }
    if (data) {
      // Xlib returns format-32 items as longs, so each item takes sizeof(long) bytes in the
      // buffer.
      const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
      bytes.assign(reinterpret_cast<const char*>(data), items * unit);
      XFree(data);
    }
    // False when the call fails or the property does not exist (type None).
    return type != None;
  }

  // Latin-1 to UTF-8: bytes under 0x80 are kept, others become two bytes. For example, 0xE9
  // becomes 0xC3 0xA9.
  util::Result<std::optional<std::string>> decoded() {
    if (read_->target == XA_STRING) {
      std::string utf8;
      for (unsigned char c : read_->bytes) {
        if (c < 0x80) {
          utf8.push_back(static_cast<char>(c));
        } else {
          utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
          utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
      }
      return std::optional<std::string>(std::move(utf8));
    }
    return std::optional<std::string>(std::move(read_->bytes));
  }

  // The callback is moved out and read_ cleared before calling it, so the callback may start a new
  // read.
  void finish_read(util::Result<std::optional<std::string>> result) {
    auto done = std::move(read_->done);
    read_.reset();
    done(std::move(result));
  }

  // ICCCM: asking the clipboard manager to convert SAVE_TARGETS makes it
  // fetch every target from us (served by the loop meanwhile) and keep them.
  void start_handover(std::shared_ptr<std::promise<void>> done, std::chrono::milliseconds wait) {
    // Without an offer or a running manager there is nothing to hand over, so the waiter is
    // released at once.
    if (!offer_ || XGetSelectionOwner(display_, atoms_->manager) == None) {
      done->set_value();
      return;
    }
    // The manager's reply arrives as a SelectionNotify for CLIPBOARD_MANAGER, handled in handle().
    XConvertSelection(display_, atoms_->manager, atoms_->save_targets, atoms_->saved, window_, CurrentTime);
    handover_ = Handover{std::chrono::steady_clock::now() + wait, std::move(done)};
  }

  void finish_handover() {
    if (!handover_) return;
    handover_->done->set_value();
    handover_.reset();
  }

  // Called on each loop pass. A timed-out hand-over just releases its waiter, while a timed-out
  // read reports an error.
  void expire_read() {
    if (handover_ && std::chrono::steady_clock::now() >= handover_->deadline) finish_handover();
    if (read_ && std::chrono::steady_clock::now() >= read_->deadline) {
      finish_read(util::fail("OpenClipboard failed: the clipboard's owner did not answer in time"));
    }
  }

  X11ClipboardOptions options_;
  std::string unavailable_;
  Display* display_ = nullptr;
  std::optional<Atoms> atoms_;
  Window window_ = 0;
  // Only a start value; the constructor sets it from the server's request limit.
  std::size_t chunk_ = 64 * 1024;
  int wake_ = -1;

  std::mutex jobs_mutex_;
  std::deque<std::function<void()>> jobs_;

  // Clipboard thread only.
  std::shared_ptr<Offer> offer_;
  // The time of the last successful own(); answer() refuses requests stamped earlier.
  Time owned_since_ = CurrentTime;
  std::vector<Transfer> transfers_;
  std::optional<PendingRead> read_;
  // A pending hand-over: when it gives up and whom to release.
  struct Handover {
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<std::promise<void>> done;
  };
  std::optional<Handover> handover_;

  std::jthread thread_;  // last: stopped before the members it uses go
};

}  // namespace

// Always returns an object; without a display it reports itself unavailable.
std::shared_ptr<Clipboard> make_x11_clipboard_owner(X11ClipboardOptions options) {
  return std::make_shared<X11ClipboardOwner>(std::move(options));
}

// Does nothing for a Clipboard of any other type.
void hand_clipboard_to_manager(Clipboard& clipboard, std::chrono::milliseconds wait) {
  if (auto* owner = dynamic_cast<X11ClipboardOwner*>(&clipboard)) owner->hand_to_manager(wait);
}

}  // namespace murmel::platform::linux_impl
