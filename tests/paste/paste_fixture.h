/*
 * Sets up the parts a paste needs around a fresh settings store and records what happens in one
 * ordered timeline. PasteFixture gives the FakeInputSimulator the same SteppingClock, so key
 * events carry stepped times. It wraps the FakeClipboard in TimedClipboard, so each read and write
 * calls note(), which stamps the line with clock time and records how many simulator events
 * existed at that moment. timeline() then merges those notes with the simulator's events using
 * that count. Tests call register_simulator before paste when keys should be sent, and call
 * configure to change settings; each paste builds a new TextPaster over the same state.
 */
#pragma once
// A paste set up as the main thread would run it: the real settings store in
// a temporary folder, the registered simulator state, and one timeline that
// records key transitions and clipboard operations with the time they
// happened on a stepping clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/paste/input_simulator_state.h"
#include "pipeline/paste/text_paster.h"
#include "platform/app_state.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_input_simulator.h"
#include "platform/fake/temp_paths.h"
#include "platform/json_file_store.h"
#include "settings/settings_store.h"
#include "stepping_clock.h"

namespace paste_test {

using murmel::platform::fake::FakeClipboard;
using murmel::platform::fake::FakeInputSimulator;

// "t60 Control down", "t0 write_text:olá".
using Timeline = std::vector<std::string>;

// Passes each call to the inner FakeClipboard, but only read_text and write_text leave a note. A
// write the inner clipboard refuses is noted with " (failed)" appended, so failure tests still see
// the attempt; write_file_list leaves no line.
class TimedClipboard final : public murmel::platform::Clipboard {
 public:
  TimedClipboard(std::shared_ptr<FakeClipboard> inner, std::function<void(std::string)> note)
      : inner_(std::move(inner)), note_(std::move(note)) {}
  bool available() const override { return true; }
  murmel::util::Result<std::optional<std::string>> read_text() override {
    note_("read_text");
    return inner_->read_text();
  }
  murmel::util::Status write_text(const std::string& text) override {
    auto status = inner_->write_text(text);
    note_("write_text:" + text + (status.ok() ? "" : " (failed)"));
    return status;
  }
  murmel::util::Status write_file_list(const std::vector<std::filesystem::path>& files) override {
    return inner_->write_file_list(files);
  }

 private:
  std::shared_ptr<FakeClipboard> inner_;
  std::function<void(std::string)> note_;
};

class PasteFixture : public ::testing::Test {
 protected:
  // paths_ is declared before store_, so the temporary folder exists when the store opens a file
  // in it. The note callback relies on simulator_ and clock_, and both are built earlier in member
  // order.
  PasteFixture()
      : store_(murmel::platform::JsonFileStore::open(paths_.root() / "settings_store.json")),
        clock_(std::make_shared<SteppingClock>()),
        simulator_(std::make_shared<FakeInputSimulator>(clock_)),
        clipboard_(std::make_shared<FakeClipboard>()),
        timed_clipboard_(std::make_shared<TimedClipboard>(clipboard_, [this](std::string what) { note(what); })) {}

  void register_simulator() {
    state_.manage(std::make_shared<murmel::pipeline::paste::InputSimulatorState>(simulator_));
  }
  void configure(const std::function<void(murmel::settings::AppSettings&)>& change) {
    murmel::settings::update_settings(*store_, change);
  }
  murmel::util::Status paste(std::string text, murmel::pipeline::paste::ExternalProgramLimits limits = {}) {
    murmel::pipeline::paste::TextPaster paster(state_, store_, timed_clipboard_, clock_, limits);
    return paster.paste(std::move(text));
  }

  // Clipboard notes and key transitions, in the order they happened.
  Timeline timeline() const {
    Timeline out;
    const auto events = simulator_->events();
    std::size_t next_event = 0;
    // This is the same origin as SteppingClock's start, so event times print as milliseconds since
    // the clock was made, matching the stamps on notes.
    const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
    const auto stamp = [&](std::chrono::steady_clock::time_point at) {
      return "t" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count()) + " ";
    };
    // A note made when N simulator events existed goes after exactly those N events; for example,
    // a write_text noted at count 0 comes before every key line. The final loop appends events
    // that came after the last note.
    for (const auto& [events_before, line] : notes_) {
      for (; next_event < events_before; ++next_event) out.push_back(stamp(events[next_event].at) + events[next_event].what);
      out.push_back(line);
    }
    for (; next_event < events.size(); ++next_event) out.push_back(stamp(events[next_event].at) + events[next_event].what);
    return out;
  }

  void note(const std::string& what) {
    notes_.emplace_back(simulator_->events().size(), "t" + std::to_string(clock_->elapsed_ms()) + " " + what);
  }

  murmel::platform::fake::TempPaths paths_;
  std::shared_ptr<murmel::platform::Store> store_;
  std::shared_ptr<SteppingClock> clock_;
  std::shared_ptr<FakeInputSimulator> simulator_;
  std::shared_ptr<FakeClipboard> clipboard_;
  std::shared_ptr<TimedClipboard> timed_clipboard_;
  murmel::platform::AppState state_;
  std::vector<std::pair<std::size_t, std::string>> notes_;
};

}  // namespace paste_test
