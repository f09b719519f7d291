// The HTTP bridge of murmel-devbridge itself: the token on every request, the
// page API's calls through the real command layer, and native events reaching
// the page's listeners.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, startDevbridge } from "./harness.mjs";

describe("murmel-devbridge's bridge", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it("answers only requests that carry the run's token", async () => {
    const bridge = await startDevbridge();
    try {
      const wrong = bridge.token.replace(/^./, (c) => (c === "0" ? "1" : "0"));
      const cases = [
        ["page without a token", "GET", "/", undefined, 403],
        ["page with another token", "GET", "/", `Bearer ${wrong}`, 403],
        ["page with a token too short", "GET", "/", `Bearer ${bridge.token.slice(1)}`, 403],
        ["token without its scheme", "GET", "/", bridge.token, 403],
        ["call without a token", "POST", "/invoke", undefined, 403],
        ["events without a token", "POST", "/events", undefined, 403],
        ["page with the token", "GET", "/", `Bearer ${bridge.token}`, 200],
        ["unknown file with the token", "GET", "/nothing.js", `Bearer ${bridge.token}`, 404],
      ];
      for (const [what, method, path, authorization, status] of cases) {
        const response = await fetch(bridge.base + path, {
          method,
          headers: authorization ? { authorization } : {},
          body: method === "POST" ? JSON.stringify({ page: "p", window: "main", cmd: "get_app_settings" }) : undefined,
        });
        assert.equal(response.status, status, what);
        if (status === 200) assert.match(await response.text(), /<title>Murmel<\/title>/);
      }
    } finally {
      await bridge.stop();
    }
  });

  it("carries the page's calls to the command layer and back", async () => {
    const bridge = await startDevbridge(["--settings", JSON.stringify({ history_limit: 7, app_language: "en" })]);
    const { page, close } = await openPage(browser, bridge);
    try {
      const answers = await page.evaluate(async () => {
        const api = window.__MURMEL__;
        const settle = (p) => p.then((value) => ({ value }), (rejected) => ({ rejected }));
        return {
          settings: await api.invoke("get_app_settings"),
          platform: await api.invoke("plugin:os|platform"),
          unknown: await settle(api.invoke("get_everything")),
          missing: await settle(api.invoke("change_ptt_setting", {})),
          wrongType: await settle(api.invoke("change_ptt_setting", { enabled: "yes" })),
        };
      });
      // The record comes from the settings file the run was seeded with.
      assert.equal(answers.settings.history_limit, 7);
      assert.equal(answers.settings.app_language, "en");
      assert.equal(answers.platform, "linux");
      assert.deepEqual(answers.unknown, { rejected: "Command get_everything not found" });
      assert.deepEqual(answers.missing, {
        rejected: "invalid args `enabled` for command `change_ptt_setting`: command change_ptt_setting missing required key enabled",
      });
      assert.equal(typeof answers.wrongType.rejected, "string");
      assert.match(answers.wrongType.rejected, /^invalid args `enabled` for command `change_ptt_setting`: invalid type/);
    } finally {
      await close();
      await bridge.stop();
    }
  });

  it("brings the native side's events to the page's listeners, until they end", async () => {
    const bridge = await startDevbridge(["--settings", JSON.stringify({ app_language: "en" })]);
    const { page, close } = await openPage(browser, bridge);
    try {
      const seen = await page.evaluate(async () => {
        const api = window.__MURMEL__;
        const events = [];
        const later = [];
        const arrived = async (list) => {
          const deadline = Date.now() + 20_000;
          while (list.length === 0 && Date.now() < deadline) await new Promise((ok) => setTimeout(ok, 20));
        };
        const unlisten = await api.listen("settings-changed", (e) => events.push(e));
        await api.invoke("change_start_hidden_setting", { enabled: true });
        await arrived(events);
        unlisten();
        // A second listener sees the next event; the ended one, on the same stream, does not.
        await api.listen("settings-changed", (e) => later.push(e));
        await api.invoke("change_start_hidden_setting", { enabled: false });
        await arrived(later);
        events.push(...later);
        return events;
      });
      assert.deepEqual(seen, [
        { event: "settings-changed", payload: { setting: "start_hidden", value: true } },
        { event: "settings-changed", payload: { setting: "start_hidden", value: false } },
      ]);
    } finally {
      await close();
      await bridge.stop();
    }
  });
});
