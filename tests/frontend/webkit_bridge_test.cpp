// The pages in the real WebKitGTK window on a private X server: the embedded
// page set, the page API's round trips, events, and the origin checks.
#include <filesystem>

#include "../keyhook/xvfb_server.h"
#include "platform/linux/page_api_script.h"
#include "util/log.h"
#include "webkit_fixture.h"

namespace murmel::generated {
// The fixture page set as an embedded asset table; FixturePages serves it instead of the shipped
// pages.
platform::EmbeddedAssetTable fixture_pages();
}

namespace murmel::frontend_test {
namespace {

// Binds the WebKitPages fixture, with its real command layer and recording services, to the
// fixture page set.
class FixturePages : public WebKitPages {
 protected:
  platform::EmbeddedAssetTable pages() const override { return generated::fixture_pages(); }
};

TEST_F(FixturePages, ThePageSetLoadsFromTheExecutable) {
  auto& page = open_page();
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  // The title reaches the window on its own message, possibly after the load.
  EXPECT_TRUE(iterate_until([&] { return page.title() == "Murmel fixture"; }, 20s)) << page.title();
  EXPECT_EQ(page.uri(), "murmel://localhost/");
  // Checked from inside the page: the start script ran, the stylesheet and image applied, and an
  // unknown path gets 404. Scripts also carry a JavaScript content type, the overlay page is
  // served, and the custom scheme counts as a secure context.
  auto facts = page.run(R"JS(
    const nope = await fetch('/nope');
    const script = await fetch('/assets/app.js');
    const overlay = await fetch('/src/overlay/index.html');
    return {
      started: window.fixtureStarted === true,
      background: getComputedStyle(document.getElementById('status')).backgroundColor,
      logo: document.getElementById('logo').naturalWidth,
      nope: nope.status,
      scriptType: script.headers.get('content-type'),
      overlay: overlay.status,
      secure: window.isSecureContext,
    };)JS");
  ASSERT_TRUE(facts.ok()) << facts.error();
  EXPECT_EQ((*facts)["started"], true);
  EXPECT_EQ((*facts)["background"], "rgb(0, 122, 255)");
  EXPECT_EQ((*facts)["logo"], 79);
  EXPECT_EQ((*facts)["nope"], 404);
  EXPECT_EQ((*facts)["scriptType"], "text/javascript");
  EXPECT_EQ((*facts)["overlay"], 200);
  EXPECT_EQ((*facts)["secure"], true);
  // SetUp built the bridge with bridge_config(false), so developer extras must be off here.
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(page.view())));

  // The picture is kept in the build tree; png_has_content with its default threshold rejects a
  // blank window.
  auto png = std::filesystem::path(MURMEL_BINARY_DIR) / "tests/frontend/snapshots/fixture-main-window.png";
  ASSERT_TRUE(page.snapshot(png).ok());
  EXPECT_TRUE(png_has_content(png));
}

TEST_F(FixturePages, DeveloperExtrasOnlyWithDebug) {
  // Replaces the bridge from SetUp with one built with developer_extras set. open_page reads the
  // bridge member, so the new view is prepared by this one.
  bridge = std::make_shared<WebKitBridge>(loop, bridge_config(true));
  auto& page = open_page();
  EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(page.view())));
}

TEST_F(FixturePages, CallsRoundTripAndSettleOnce) {
  auto& page = open_page();
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  // The unsendable call passes a BigInt, which has no JSON form, so it must reject with an Error
  // on the page side. The two echoes are started before any await so that they overlap.
  auto answers = page.run(R"JS(
    const api = window.__MURMEL__;
    const failure = (p) => p.then((v) => ({ resolved: v }), (e) => ({ rejected: e }));
    const order = [];
    const slow = api.invoke('test_async_echo', { n: 1, delay: 300 }).then((v) => { order.push(v.n); return v; });
    const fast = api.invoke('test_async_echo', { n: 2, delay: 0 }).then((v) => { order.push(v.n); return v; });
    return {
      tools: await api.invoke('get_available_typing_tools', {}),
      settings: typeof (await api.invoke('get_app_settings')).bindings,
      missing: await failure(api.invoke('nope', {})),
      unsendable: await api.invoke('nope', { n: 1n }).then(() => 'resolved', (e) => e instanceof Error),
      bad: await failure(api.invoke('change_ptt_setting', {})),
      platform: await api.invoke('plugin:os|platform'),
      version: await api.invoke('plugin:app|version'),
      slow: await slow, fast: await fast, order,
    };)JS");
  ASSERT_TRUE(answers.ok()) << answers.error();
  EXPECT_EQ((*answers)["tools"], Json::array({"auto"}));
  EXPECT_EQ((*answers)["settings"], "object");
  // A command unknown to the command layer rejects with its message rather than hanging the
  // promise.
  EXPECT_EQ((*answers)["missing"], Json({{"rejected", "Command nope not found"}}));
  EXPECT_EQ((*answers)["bad"]["rejected"],
            "invalid args `enabled` for command `change_ptt_setting`: command change_ptt_setting missing required key "
            "enabled");
  EXPECT_EQ((*answers)["unsendable"], true);
  EXPECT_EQ((*answers)["platform"], "linux");
  // Comes from services.app_version in bridge_config, not from the build.
  EXPECT_EQ((*answers)["version"], "0.4.2");
  // The fixture settles each echo twice, first with the arguments and then with "second answer".
  // Getting the arguments shows that only the first settle reaches the promise.
  EXPECT_EQ((*answers)["slow"], Json({{"n", 1}, {"delay", 300}}));
  // The echo with delay 0 settles before the one with 300 ms, so n 2 is pushed first.
  EXPECT_EQ((*answers)["order"], Json::array({2, 1}));  // in completion order
}

TEST_F(FixturePages, EventsReachThePageAsTheyWereSent) {
  auto& page = open_page();
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  ASSERT_TRUE(page.run(R"JS(
    window.got = [];
    window.stop = await window.__MURMEL__.listen('history-updated', (e) => got.push(e.payload));
    await window.__MURMEL__.listen('show-overlay', (e) => got.push('show:' + e.payload));
    return true;)JS")
                  .ok());
  // The payload mixes a quote, a closing script tag, U+2028, a double quote and a backslash. It
  // must arrive unchanged while window.hacked stays undefined, showing it is delivered as data and
  // never run as code.
  const std::string tricky = "'); window.hacked = 1; ('</script>\u2028\"\\";
  hub().emit("history-updated", Json{{"text", tricky}, {"n", 1}});
  // Addressed only to the recording_overlay window, so the main page must not see it. That is why
  // the wait is for two entries, not three.
  hub().emit_to("recording_overlay", "history-updated", Json{{"n", 2}});  // another window's
  hub().emit("show-overlay", "recording");
  auto got = [&] { return page.run("return window.got;").value_or(Json()); };
  ASSERT_TRUE(iterate_until([&] { return got().size() == 2; }, 20s));
  EXPECT_EQ(got()[0], Json({{"text", tricky}, {"n", 1}}));
  EXPECT_EQ(got()[1], "show:recording");
  EXPECT_EQ(page.run("return window.hacked === undefined;").value_or(false), true);

  // Stopping the history listener leaves only show-overlay active, so the next two emits add
  // exactly one entry.
  ASSERT_TRUE(page.run("window.stop(); return true;").ok());
  hub().emit("history-updated", Json{{"n", 3}});
  hub().emit("show-overlay", "transcribing");
  ASSERT_TRUE(iterate_until([&] { return got().size() == 3; }, 20s));
  EXPECT_EQ(got()[2], "show:transcribing");
}

TEST_F(FixturePages, LevelsForABusyPageAreCoalesced) {
  auto& page = open_page();
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  ASSERT_TRUE(page.run(R"JS(
    window.levels = 0; window.last = -1;
    await window.__MURMEL__.listen('mic-level', (e) => { levels++; last = e.payload[0]; });
    return true;)JS")
                  .ok());
  // The page's thread is held for a while; meanwhile 300 levels arrive.
  page.start("const until = Date.now() + 1500; while (Date.now() < until) {} return 0;");
  for (int i = 0; i < 300; ++i) hub().emit("mic-level", Json::array({i, 0.5}));
  auto state = [&] { return page.run("return [levels, last];").value_or(Json::array({0, -1})); };
  // Reaching 299 shows the newest level is kept. The bound of 10 deliveries for 300 emits shows
  // queued levels for a busy page are merged.
  ASSERT_TRUE(iterate_until([&] { return state()[1] == 299; }, 30s));
  EXPECT_LE(state()[0].get<int>(), 10);
}

TEST_F(FixturePages, AForeignDocumentGetsNoAnswer) {
  ForeignServer foreign;
  // guarded=false skips prepare_page_view and only attaches the view, so the foreign page gets no
  // page API script.
  auto& page = open_page("main", /*guarded=*/false);
  ASSERT_TRUE(page.load(foreign.url()).ok());
  EXPECT_EQ(page.run("return typeof window.__MURMEL__;").value_or(Json()), "undefined");
  // Even a script in the bridge's own world, on a foreign page, is not answered.
  auto world = page.run(R"JS(
    const handler = window.webkit.messageHandlers.murmel;
    const relay = typeof __murmelDeliver;
    const outcome = await Promise.race([
      handler.postMessage(JSON.stringify({ cmd: 'test_async_echo', args: { n: 9 } })).then((v) => (v === undefined ? 'nothing' : 'answered ' + v), () => 'nothing'),
      new Promise((r) => setTimeout(() => r('nothing'), 300))]);
    return { relay, outcome };)JS",
                        platform::linux_impl::kBridgeWorld);
  ASSERT_TRUE(world.ok()) << world.error();
  EXPECT_EQ((*world)["relay"], "undefined");
  EXPECT_EQ((*world)["outcome"], "nothing");

  // Messages of one view are handled in order: once a later call from our
  // own page is answered, the foreign one was seen and not dispatched.
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  auto ours = page.run("return (await window.__MURMEL__.invoke('test_async_echo', { n: 10 })).n;");
  ASSERT_TRUE(ours.ok()) << ours.error();
  EXPECT_EQ(*ours, 10);
  // echoed records each test_async_echo that reached dispatch. Holding just 10 shows the foreign n
  // 9 message never did, because messages of one view are handled in order.
  EXPECT_EQ(echoed_numbers(), std::vector<int>{10});
}

TEST_F(FixturePages, NavigationToOtherOriginsIsRefusedInEveryFrame) {
  ForeignServer foreign;
  log::Capture capture;
  auto& page = open_page();
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  // Counts captured log lines reporting a refused navigation. The thresholds 1 and 2 follow the
  // iframe and then the top-level attempt.
  auto refusals = [&] {
    int n = 0;
    for (const auto& r : capture.records())
      if (r.message.find("Refused a navigation") != std::string::npos) ++n;
    return n;
  };
  // start is used because the script's effect is seen only through the log, not through a return
  // value.
  page.start("const f = document.createElement('iframe'); f.src = '" + foreign.url("/frame") +
             "'; document.body.appendChild(f); return 0;");
  ASSERT_TRUE(iterate_until([&] { return refusals() >= 1; }, 20s));
  page.start("window.location.href = '" + foreign.url("/top") + "'; return 0;");
  ASSERT_TRUE(iterate_until([&] { return refusals() >= 2; }, 20s));
  // window.open must return null, and it leaves no log line to wait for.
  EXPECT_EQ(page.run("return window.open('" + foreign.url("/popup") + "') === null;").value_or(Json()), true);

  EXPECT_EQ(page.run("return window.location.href;").value_or(Json()), "murmel://localhost/");
  EXPECT_EQ(page.uri(), "murmel://localhost/");
  // The foreign server counts every request it answers, so zero means the refusals happened before
  // any fetch.
  EXPECT_EQ(foreign.requests.load(), 0);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(opened.empty());  // none of these was a qualifying link click
}

// Links as a user clicks them with the mouse: one that opens a new window
// goes to the desktop's handler, a plain one to another origin goes nowhere.
TEST_F(FixturePages, AQualifyingLinkGoesToTheOpener) {
  ForeignServer foreign;
  log::Capture capture;
  auto& page = open_page();
  ASSERT_TRUE(page.load("murmel://localhost/").ok());
  // Two fixed 400 by 100 px links: the plain foreign one at the top and the _blank one 200 px
  // down. The clicks at y 50 and 250 land in their middles.
  ASSERT_TRUE(page.run(R"JS(
    const link = (href, target, top) => {
      const a = document.createElement('a');
      a.href = href; a.textContent = href;
      if (target) a.target = target;
      a.style.cssText = `position:fixed;left:0;top:${top}px;width:400px;height:100px;display:block;background:#ccc`;
      document.body.appendChild(a);
    };
    link(')JS" + foreign.url("/plain") + R"JS(', null, 0);
    link('https://example.org/help', '_blank', 200);
    return true;)JS")
                  .ok());
  // xdotool addresses the window by its X id. It is empty until show() has realised the window.
  const std::string xid = page.x_window();
  ASSERT_FALSE(xid.empty());
  // Moves the pointer within the window to x 100 and the given y, then presses button 1, returning
  // xdotool's exit code.
  auto click = [&](int y) {
    return tobrin_keys::testing_x11::run_xdotool(desktop_display(),
                                                 {"mousemove", "--window", xid, "100", std::to_string(y), "click", "1"});
  };
  auto refusals = [&] {
    int n = 0;
    for (const auto& r : capture.records())
      if (r.message.find("Refused a navigation") != std::string::npos) ++n;
    return n;
  };
  ASSERT_EQ(click(50), 0);
  // The plain link to another origin is only refused and logged; nothing goes to open_url.
  ASSERT_TRUE(iterate_until([&] { return refusals() >= 1; }, 20s));
  ASSERT_EQ(click(250), 0);
  // The _blank link reaches the open_url service, which the fixture appends to opened under the
  // mutex.
  ASSERT_TRUE(iterate_until([&] {
    std::lock_guard lock(mutex);
    return !opened.empty();
  }, 20s));
  std::lock_guard lock(mutex);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/help"});
  EXPECT_EQ(foreign.requests.load(), 0);
  EXPECT_EQ(page.uri(), "murmel://localhost/");
}

// Each case sets LC_ALL and LANG and unsets LC_MESSAGES so it cannot take part. The table shows
// that a non-empty LC_ALL wins over LANG and that an underscore becomes a hyphen. It also shows
// that the encoding and @ modifier are dropped, and that C, POSIX or nothing set give an empty
// tag.
TEST(SystemLocale, FromTheUsualVariables) {
  struct Case {
    const char* lc_all;
    const char* lang;
    const char* tag;
  } cases[] = {{"", "pt_BR.UTF-8", "pt-BR"}, {"es_419.UTF-8@euro", "en_US.UTF-8", "es-419"},
               {"", "C.UTF-8", ""},           {"", "POSIX", ""},
               {"", "", ""},                  {"de", "", "de"}};
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.lc_all, 1);
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(platform::linux_impl::system_locale(), c.tag) << c.lc_all << " " << c.lang;
  }
}

}  // namespace
}  // namespace murmel::frontend_test
