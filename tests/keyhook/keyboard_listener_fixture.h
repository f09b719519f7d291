/*
 * Shared setup for listener tests: a scripted fake input source, a blocking set pre-filled from
 * hotkey texts, and a KeyboardListener created over both. If creation fails, a non-fatal test
 * failure is recorded and listener stays empty.
 */
#pragma once
// A listener with a blocking set over a scripted source.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "keyhook/fake/scripted_input_source.h"
#include "keyhook/keyboard_listener.h"
#include "keyhook_test_support.h"

namespace tobrin_keys {

struct ListenerFixture {
  explicit ListenerFixture(const std::vector<const char*>& blocked)
      : source(std::make_shared<fake::ScriptedInputSource>()), blocking(std::make_shared<BlockingSet>()) {
    {
      // The lock belongs to this inner block, so it is released before the listener is created.
      auto set = blocking->lock();
      for (const char* text : blocked) (*set)->insert(hk(text));
    }
    auto created = KeyboardListener::create(source, blocking);
    if (!created) ADD_FAILURE() << created.error();
    else listener.emplace(std::move(created.value()));
  }

  std::shared_ptr<fake::ScriptedInputSource> source;
  std::shared_ptr<BlockingSet> blocking;
  std::optional<KeyboardListener> listener;
};

}  // namespace tobrin_keys
