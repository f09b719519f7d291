#include "platform/linux/glib_main_loop.h"

#include <glib.h>

#include <condition_variable>
#include <mutex>

namespace murmel::platform {

struct GlibMainLoop::Impl {
  GMainContext* context = g_main_context_default();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::mutex mutex;
  bool running = false;  // between run() entry and exit
  bool ended = false;    // run() has returned or exit() came first
  int exit_code = 0;
  std::atomic<bool> restart{false};
  std::atomic<std::thread::id> main_thread{};
};

namespace {

struct PostedJob {
  MainLoop::Job job;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedJob*>(data);
  posted->job();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedJob*>(data); }

}  // namespace

GlibMainLoop::GlibMainLoop() : impl_(std::make_unique<Impl>()) {}

GlibMainLoop::~GlibMainLoop() {
  // Jobs still queued are dropped with their sources when the loop goes.
  g_main_loop_unref(impl_->loop);
}

util::Status GlibMainLoop::post(Job job) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->ended) return util::fail("main loop has ended");
  }
  // Queued before run() starts too: the jobs run once the loop runs.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new PostedJob{std::move(job)}, free_posted);
  g_source_attach(source, impl_->context);
  g_source_unref(source);
  return util::ok();
}

util::Status GlibMainLoop::invoke_sync(Job job) {
  if (is_main()) {
    job();
    return util::ok();
  }
  struct Waiter {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
  };
  auto waiter = std::make_shared<Waiter>();
  auto status = post([job = std::move(job), waiter] {
    // Marks done even when the job throws, so the caller never waits for ever.
    struct Done {
      Waiter& w;
      ~Done() {
        std::lock_guard lock(w.mutex);
        w.done = true;
        w.done_cv.notify_all();
      }
    } done{*waiter};
    job();
  });
  if (!status) return status;
  std::unique_lock lock(waiter->mutex);
  // A loop that ends before the job runs drops it: stop waiting then too.
  while (!waiter->done) {
    if (waiter->done_cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return waiter->done; })) break;
    std::lock_guard state(impl_->mutex);
    if (impl_->ended) return util::fail("main loop has ended");
  }
  return util::ok();
}

bool GlibMainLoop::is_main() const { return impl_->main_thread.load() == std::this_thread::get_id(); }

int GlibMainLoop::run() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->ended) return impl_->exit_code;
    impl_->running = true;
  }
  impl_->main_thread.store(std::this_thread::get_id());
  g_main_loop_run(impl_->loop);
  impl_->main_thread.store(std::thread::id{});
  std::lock_guard lock(impl_->mutex);
  impl_->running = false;
  impl_->ended = true;
  return impl_->exit_code;
}

void GlibMainLoop::exit(int code) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->ended) return;
  impl_->exit_code = code;
  if (!impl_->running) {
    impl_->ended = true;
    return;
  }
  g_main_loop_quit(impl_->loop);
}

void GlibMainLoop::restart() {
  impl_->restart.store(true);
  exit(0);
}

bool GlibMainLoop::restart_requested() const { return impl_->restart.load(); }

}  // namespace murmel::platform
