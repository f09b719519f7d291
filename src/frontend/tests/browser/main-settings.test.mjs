// The main window in Debian's Chromium against the bridge double: start-up,
// onboarding, navigation, notifications and the settings sections. Timers run
// on page.clock where the behaviour depends on time. Needs MURMEL_FRONTEND_DIST
// and MURMEL_FRONTEND_DOUBLE, as pages.test.mjs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { doubleScript, startPagesAndBrowser, until } from "./pageServer.mjs";

const DENIED = { supported: true, overall_access: "denied", device_access: "denied", app_access: "denied", desktop_app_access: "allowed" };
const ALLOWED = { ...DENIED, overall_access: "allowed", device_access: "allowed", app_access: "allowed" };

describe("main window in Chromium", () => {
  let browser;
  let base;
  let close;

  before(async () => {
    ({ base, browser, close } = await startPagesAndBrowser());
  });

  after(async () => {
    await close?.();
  });

  /**
   * Opens the main page in English. `setup` runs in the page once the double
   * exists and before the page's own scripts; `clock` installs page.clock.
   */
  async function open({ settings = {}, platform = "linux", setup, clock = false } = {}) {
    const context = await browser.newContext({ viewport: { width: 680, height: 570 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    if (clock) {
      // Installed, the clock still flows; paused, it moves only when a test says so.
      await page.clock.install({ time: new Date("2026-03-02T09:00:00Z") });
      await page.clock.pauseAt(new Date("2026-03-02T09:00:01Z"));
    }
    await page.addInitScript((o) => (window.__MURMEL_DOUBLE_OPTIONS__ = o), { platform, settings: { app_language: "en", ...settings } });
    await page.addInitScript({ path: doubleScript });
    if (setup) await page.addInitScript(setup.fn, setup.arg);
    await page.goto(base + "/");
    const calls = (name) => page.evaluate((n) => window.__MURMEL_DOUBLE__.callsOf(n).map((c) => c.args), name);
    const stored = (key) => page.evaluate((k) => window.__MURMEL_DOUBLE__.stored[k], key);
    return { page, errors, calls, stored, close: () => context.close() };
  }

  const nav = (page) => page.getByRole("navigation");
  const toast = (page, text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

  async function goTo(page, section) {
    await nav(page).getByRole("button", { name: section, exact: true }).click();
  }

  it("goes straight to the layout with a model on Linux, and starts the shortcuts once", async () => {
    const { page, errors, calls, close } = await open();
    await nav(page).waitFor();
    const entries = await nav(page).getByRole("button").allTextContents();
    assert.deepEqual(entries, ["General", "Models", "Advanced", "History", "About"]);
    assert.equal(await nav(page).getByRole("button", { name: "General" }).getAttribute("aria-current"), "page");
    await until(page, () => window.__MURMEL_DOUBLE__.callsOf("get_available_output_devices").length > 0, null, "the device lists");
    assert.equal((await calls("initialize_input_simulator")).length, 1);
    assert.equal((await calls("initialize_shortcuts")).length, 1);
    assert.equal((await calls("get_windows_microphone_permission_status")).length, 0);
    assert.deepEqual(errors, []);
    await close();
  });

  it("shows and hides Debug with Ctrl+Shift+D, keeping the page until another entry is chosen", async () => {
    const { page, stored, close } = await open();
    await nav(page).waitFor();
    const debugEntry = nav(page).getByRole("button", { name: "Debug" });
    await page.keyboard.press("Control+Shift+D");
    await debugEntry.waitFor();
    assert.equal(await stored("debug_mode"), true);
    await debugEntry.click();
    await page.getByRole("combobox", { name: "Log Level" }).waitFor();
    await page.keyboard.press("Control+Shift+KeyD");
    await debugEntry.waitFor({ state: "detached" });
    assert.equal(await stored("debug_mode"), false);
    // The Debug page stays until another entry is chosen.
    assert.equal(await page.getByRole("combobox", { name: "Log Level" }).count(), 1);
    await goTo(page, "About");
    assert.equal(await page.getByRole("combobox", { name: "Log Level" }).count(), 0);
    await close();
  });

  it("notices allowed access within a second, then shows the layout 300 ms after the device lists", async () => {
    const { page, errors, calls, close } = await open({
      platform: "windows",
      clock: true,
      setup: { fn: (denied) => window.__MURMEL_DOUBLE__.setBody("get_windows_microphone_permission_status", () => window.__access ?? denied), arg: DENIED },
    });
    await page.getByRole("button", { name: "Open System Settings" }).click();
    await page.getByText("Waiting...").waitFor();
    assert.equal((await calls("show_main_window_command")).length, 1);
    assert.equal((await calls("open_microphone_privacy_settings")).length, 1);

    await page.evaluate((allowed) => {
      window.__access = allowed;
      window.__releaseDevices = window.__MURMEL_DOUBLE__.hold("get_available_microphones");
    }, ALLOWED);
    await page.clock.runFor(1000);
    await page.getByText("All set!").waitFor();
    await until(page, () => window.__MURMEL_DOUBLE__.callsOf("get_available_microphones").length === 1, null, "the device query");

    await page.clock.runFor(1000);
    assert.equal(await page.getByText("All set!").count(), 1, "waits for the device lists");
    await page.evaluate(() => window.__releaseDevices());
    // A round trip lets the answered lists start the completion timer.
    await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
    await page.clock.runFor(299);
    assert.equal(await nav(page).count(), 0, "not before 300 ms");
    await page.clock.runFor(1);
    await nav(page).waitFor();
    assert.deepEqual(errors, []);
    await close();
  });

  it("stops polling after three failed checks with the check-failed notice", async () => {
    const { page, calls, close } = await open({
      platform: "windows",
      clock: true,
      setup: { fn: (denied) => window.__MURMEL_DOUBLE__.setBody("get_windows_microphone_permission_status", () => denied), arg: DENIED },
    });
    await page.getByRole("button", { name: "Open System Settings" }).click();
    await page.getByText("Waiting...").waitFor();
    const before = (await calls("get_windows_microphone_permission_status")).length;
    await page.evaluate(() => {
      for (let i = 0; i < 3; i++) window.__MURMEL_DOUBLE__.breakNext("get_windows_microphone_permission_status");
    });
    for (let i = 0; i < 3; i++) {
      await page.clock.runFor(1000);
      await until(page, (n) => window.__MURMEL_DOUBLE__.callsOf("get_windows_microphone_permission_status").length === n, before + i + 1, `check ${i + 1}`);
    }
    // The notification area draws new notifications on a timer of its own.
    await page.clock.runFor(50);
    await toast(page, "Failed to check permissions. Please try again.").waitFor();
    await page.clock.runFor(3000);
    assert.equal((await calls("get_windows_microphone_permission_status")).length, before + 3, "polling stopped");
    await close();
  });

  it("runs the model step without a model: download, extraction, selection, then the layout", async () => {
    const { page, calls, stored, close } = await open({
      setup: { fn: () => (window.__MURMEL_DOUBLE__.models[0].is_downloaded = false) },
    });
    // Linux has no access check: the model step follows at once.
    await page.getByText("To get started, choose a transcription model").waitFor();
    await page.getByText("Parakeet V3").first().click();
    await until(page, () => window.__MURMEL_DOUBLE__.callsOf("download_model").length === 1, null, "the download");
    assert.deepEqual(await calls("download_model"), [{ modelId: "parakeet-tdt-0.6b-v3" }]);
    await page.evaluate(async () => {
      const d = window.__MURMEL_DOUBLE__;
      await d.emit("model-download-complete", "parakeet-tdt-0.6b-v3");
      await d.emit("model-extraction-started", "parakeet-tdt-0.6b-v3");
      Object.assign(d.models[0], { is_downloaded: true, is_downloading: false });
      await d.emit("model-extraction-completed", "parakeet-tdt-0.6b-v3");
    });
    await nav(page).waitFor();
    assert.deepEqual(await calls("set_active_model"), [{ modelId: "parakeet-tdt-0.6b-v3" }]);
    assert.equal(await stored("selected_model"), "parakeet-tdt-0.6b-v3");
    assert.equal((await calls("initialize_shortcuts")).length, 1);
    await close();
  });

  it("notifies failed recordings and failed model loads", async () => {
    const { page, close } = await open({ platform: "windows", setup: { fn: (a) => window.__MURMEL_DOUBLE__.setBody("get_windows_microphone_permission_status", () => a), arg: ALLOWED } });
    await nav(page).waitFor();
    await until(page, () => window.__MURMEL_DOUBLE__.listenerCount("recording-error") === 1, null, "the notification listeners");
    await page.evaluate(async () => {
      const d = window.__MURMEL_DOUBLE__;
      await d.emit("recording-error", { error_type: "unknown" });
      await d.emit("recording-error", { error_type: "microphone_permission_denied", detail: null });
      await d.emit("model-state-changed", { event_type: "loading_failed", model_id: "x", model_name: null, error: "bad file" });
    });
    await toast(page, "Failed to start recording: Unknown error").waitFor();
    await toast(page, "Microphone Access Denied").filter({ hasText: "Settings → Privacy & security → Microphone" }).waitFor();
    await toast(page, "Failed to load model: unknown model").filter({ hasText: "bad file" }).waitFor();
    await close();
  });

  it("adds a cleaned custom word on Enter and refuses a duplicate", async () => {
    const { page, calls, close } = await open();
    await goTo(page, "Advanced");
    const field = page.getByRole("textbox", { name: "Add a word" });
    const add = page.getByRole("button", { name: "Add", exact: true });
    await field.fill(" Café&");
    assert.equal(await add.isDisabled(), true, "a text with a space cannot be added by the button");
    await field.press("Enter");
    await page.getByRole("button", { name: "Remove Café" }).waitFor();
    const sent = await calls("update_custom_words");
    assert.deepEqual(sent.at(-1).words.slice(-1), ["Café"]);
    assert.equal(await field.inputValue(), "");

    await field.fill("anamnese");
    await add.click();
    await toast(page, "\"anamnese\" already exists").waitFor();
    assert.equal(await field.inputValue(), "anamnese");
    assert.equal((await calls("update_custom_words")).length, 1);

    await page.getByRole("button", { name: "Remove Café" }).click();
    await page.getByRole("button", { name: "Remove Café" }).waitFor({ state: "detached" });
    assert.deepEqual((await calls("update_custom_words")).at(-1).words.includes("Café"), false);
    await close();
  });

  it("stores a typed history limit once, when the entry is finished", async () => {
    const { page, calls, stored, close } = await open();
    await goTo(page, "Advanced");
    const limit = page.getByRole("spinbutton", { name: "History Limit" });
    await limit.fill("");
    await limit.pressSequentially("25");
    assert.deepEqual(await calls("update_history_limit"), []);
    await limit.press("Enter");
    await limit.blur();
    await until(page, () => window.__MURMEL_DOUBLE__.stored.history_limit === 25, null, "the stored limit");
    assert.deepEqual(await calls("update_history_limit"), [{ limit: 25 }]);
    // The retention option follows the limit.
    assert.match(await page.getByRole("combobox", { name: "Auto-Delete Recordings" }).textContent(), /Keep latest 25/);

    await limit.fill("-1");
    await limit.blur();
    assert.equal(await limit.inputValue(), "25");
    assert.equal((await calls("update_history_limit")).length, 1);
    assert.equal(await stored("history_limit"), 25);
    await close();
  });

  it("auto submit: a key while off stores the key, then turns it on; off keeps the key", async () => {
    const { page, close } = await open();
    await goTo(page, "Advanced");
    const box = page.getByRole("combobox", { name: "Auto Submit" });
    assert.equal((await box.textContent()).trim(), "Off");
    const order = () =>
      page.evaluate(() =>
        window.__MURMEL_DOUBLE__.calls.filter((c) => c.name.startsWith("change_auto_submit")).map((c) => [c.name, c.args]),
      );
    await box.click();
    await page.getByRole("option", { name: "Enter", exact: true }).click();
    await until(page, () => window.__MURMEL_DOUBLE__.stored.auto_submit === true, null, "auto submit on");
    assert.deepEqual(await order(), [
      ["change_auto_submit_key_setting", { key: "enter" }],
      ["change_auto_submit_setting", { enabled: true }],
    ]);
    assert.equal((await box.textContent()).trim(), "Enter");
    await box.click();
    await page.getByRole("option", { name: "Off" }).click();
    await until(page, () => window.__MURMEL_DOUBLE__.stored.auto_submit === false, null, "auto submit off");
    assert.deepEqual((await order()).slice(2), [["change_auto_submit_setting", { enabled: false }]]);
    assert.equal(await page.evaluate(() => window.__MURMEL_DOUBLE__.stored.auto_submit_key), "enter");
    await close();
  });

  it("offers the Linux paste methods with the external program's path", async () => {
    const { page, calls, close } = await open();
    await goTo(page, "Advanced");
    await page.getByRole("combobox", { name: "Paste Method" }).click();
    const labels = await page.getByRole("listbox", { name: "Paste Method" }).getByRole("option").allTextContents();
    assert.deepEqual(labels, ["Clipboard (Ctrl+V)", "Direct", "None", "Clipboard (Ctrl+Shift+V)", "Clipboard (Shift+Insert)", "External Script"]);
    await page.getByRole("option", { name: "External Script" }).click();
    const path = page.getByRole("textbox", { name: "/path/to/your/script.sh" });
    await path.fill("/opt/paste.sh");
    await until(page, () => window.__MURMEL_DOUBLE__.stored.external_script_path === "/opt/paste.sh", null, "the stored path");
    assert.deepEqual((await calls("change_external_script_path_setting")).at(-1), { path: "/opt/paste.sh" });
    // Direct typing offers the typing tools on Linux.
    await page.getByRole("combobox", { name: "Paste Method" }).click();
    await page.getByRole("option", { name: "Direct" }).click();
    await page.getByRole("combobox", { name: "Typing Tool" }).waitFor();
    assert.equal((await page.getByRole("combobox", { name: "Typing Tool" }).textContent()).trim(), "Auto (Recommended)");
    await close();
  });

  it("warns in its own words when switching the keyboard back-end resets shortcuts", async () => {
    const { page, calls, close } = await open({
      settings: { experimental_enabled: true },
      setup: {
        fn: () =>
          window.__MURMEL_DOUBLE__.setBody("change_keyboard_implementation_setting", ([value], d) => {
            d.stored.keyboard_implementation = value;
            return { success: true, reset_bindings: ["transcribe"] };
          }),
      },
    });
    await goTo(page, "Advanced");
    const box = page.getByRole("combobox", { name: "Keyboard Implementation" });
    assert.equal((await box.textContent()).trim(), "Native Keys");
    // The two accelerators answered (cpu, directml) and Auto make three: the row shows.
    await page.getByRole("combobox", { name: "ONNX Acceleration" }).waitFor();
    await box.click();
    await page.getByRole("option", { name: "Global Shortcut Service" }).click();
    await toast(page, "Keyboard shortcuts were incompatible and reset to defaults").waitFor();
    assert.deepEqual(await calls("change_keyboard_implementation_setting"), [{ implementation: "framework" }]);
    await until(page, () => window.__MURMEL_DOUBLE__.callsOf("get_app_settings").length >= 3, null, "the settings read again");
    assert.equal((await box.textContent()).trim(), "Global Shortcut Service");
    await close();
  });

  it("debug page: log level, sound preview, the stored paste delay read-only, the buffer slider", async () => {
    const { page, calls, close } = await open({ settings: { debug_mode: true, paste_delay_ms: 120 } });
    await goTo(page, "Debug");
    await page.getByRole("combobox", { name: "Log Level" }).click();
    await page.getByRole("option", { name: "Trace" }).click();
    await until(page, () => window.__MURMEL_DOUBLE__.stored.log_level === "trace", null, "the log level");
    await page.getByRole("button", { name: "Preview sound theme (plays start then stop)" }).click();
    await until(page, () => window.__MURMEL_DOUBLE__.callsOf("play_test_sound").length === 2, null, "both sounds");
    assert.deepEqual(await calls("play_test_sound"), [{ soundType: "start" }, { soundType: "stop" }]);

    const delay = page.getByRole("slider", { name: "Paste Delay" });
    assert.equal(await delay.inputValue(), "120");
    assert.equal(await delay.isDisabled(), true);
    assert.match(await page.locator("[data-setting-row='Paste Delay']").textContent(), /120ms/);

    const buffer = page.getByRole("slider", { name: "Extra Recording Buffer" });
    await buffer.focus();
    await page.keyboard.press("ArrowRight");
    await until(page, () => window.__MURMEL_DOUBLE__.stored.extra_recording_buffer_ms === 50, null, "the buffer");
    assert.deepEqual(await calls("change_extra_recording_buffer_setting"), [{ ms: 50 }]);
    // Linux has no cancel shortcut row.
    assert.equal(await page.locator("[data-shortcut-id='cancel']").count(), 0);
    await close();
  });

  it("about page: version, source address, language switch and folders", async () => {
    const { page, calls, stored, close } = await open();
    await goTo(page, "About");
    await page.getByRole("main").getByText("v0.1.0").waitFor();
    await page.getByRole("button", { name: "View on GitHub" }).click();
    await until(page, () => window.__MURMEL_DOUBLE__.opened.length === 1, null, "the address opened");
    assert.match(await page.evaluate(() => window.__MURMEL_DOUBLE__.opened[0]), /^https:\/\//);
    await page.getByText("/data/logs").waitFor();
    await page.getByRole("button", { name: "Open" }).first().click();
    await until(page, () => window.__MURMEL_DOUBLE__.callsOf("open_app_data_dir").length === 1, null, "the folder opened");

    await page.getByRole("combobox", { name: "Application Language" }).click();
    await page.getByRole("option", { name: "Português (Portuguese)" }).click();
    await nav(page).getByRole("button", { name: "Sobre" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "pt");
    await until(page, () => window.__MURMEL_DOUBLE__.stored.app_language === "pt", null, "the stored language");
    assert.deepEqual(await calls("change_app_language_setting"), [{ language: "pt" }]);
    assert.equal(await stored("app_language"), "pt");
    await close();
  });

  it("general page: volume and output device follow audio feedback at once; devices are chosen and reset by name", async () => {
    const { page, calls, close } = await open();
    const volume = page.getByRole("slider", { name: "Volume" });
    const output = page.getByRole("combobox", { name: "Output Device" });
    await volume.waitFor();
    assert.equal(await volume.isDisabled(), true);
    assert.equal(await output.isDisabled(), true);
    const release = await page.evaluateHandle(() => window.__MURMEL_DOUBLE__.hold("change_audio_feedback_setting"));
    await page.getByRole("switch", { name: "Audio Feedback" }).click();
    // Enabled before the native side answers.
    await until(page, () => !document.querySelector("input[aria-label='Volume']").disabled, null, "the volume enabled");
    assert.equal(await output.isDisabled(), false);
    await release.evaluate((r) => r());
    await until(page, () => window.__MURMEL_DOUBLE__.stored.audio_feedback === true, null, "the stored flag");

    // Opening reads the list anew; the page's own Default entry stays first and single.
    const before = (await calls("get_available_output_devices")).length;
    await output.click();
    const list = page.getByRole("listbox", { name: "Output Device" });
    await until(page, (n) => window.__MURMEL_DOUBLE__.callsOf("get_available_output_devices").length === n + 1, before, "the list read again");
    assert.deepEqual(await list.getByRole("option").allTextContents(), ["Default", "Speakers", "Headphones"]);
    await list.getByRole("option", { name: "Speakers" }).click();
    await until(page, () => window.__MURMEL_DOUBLE__.stored.selected_output_device === "Speakers", null, "the device stored");
    assert.equal((await output.textContent()).trim(), "Speakers");
    await page.locator("[data-setting-row='Output Device']").getByRole("button", { name: "Reset" }).click();
    await until(page, () => window.__MURMEL_DOUBLE__.stored.selected_output_device === null, null, "the device reset");
    assert.deepEqual((await calls("set_selected_output_device")).at(-1), { deviceName: "default" });
    assert.equal((await output.textContent()).trim(), "Default");
    await close();
  });
});
