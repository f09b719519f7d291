// The libraries the shell loads keep their own copies of the standard
// library's inline code. JavaScriptCore (built without RTTI) counts its
// objects with std::shared_ptr; had it been handed this program's copies,
// which the sanitizer build instruments with type checks, the first virtual
// machine it drops would end the process with a false "invalid vptr" report.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <chrono>
#include <memory>

namespace {

TEST(LibraryInlineCode, JavaScriptCoreDropsItsMachineUnderOurChecks) {
  // Our side uses the same inline code, so the program has copies of it.
  auto ours = std::make_shared<int>(1);
  std::weak_ptr<int> watched = ours;
  ours.reset();
  EXPECT_TRUE(watched.expired());

  for (int round = 0; round < 3; ++round) {
    JSCVirtualMachine* machine = jsc_virtual_machine_new();
    JSCContext* context = jsc_context_new_with_virtual_machine(machine);
    JSCValue* value = jsc_context_evaluate(context, "[1, 2, 3].map(x => x * 2).join(',')", -1);
    char* text = jsc_value_to_string(value);
    EXPECT_STREQ(text, "2,4,6");
    g_free(text);
    g_object_unref(value);
    g_object_unref(context);
    g_object_unref(machine);
  }
  // Whatever the machines left for the main context runs too.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_main_context_pending(nullptr) && std::chrono::steady_clock::now() < until)
    g_main_context_iteration(nullptr, FALSE);
}

}  // namespace
