// The Models and History sections, shortcut capture and the footer's model
// selector in Debian's Chromium against the bridge double. Timers run on
// page.clock where the behaviour depends on time. Needs MURMEL_FRONTEND_DIST
// and MURMEL_FRONTEND_DOUBLE, as pages.test.mjs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { doubleScript, startPagesAndBrowser, until } from "./pageServer.mjs";

/** A mono 16 kHz 16-bit PCM WAV file of silence, as base64. */
function wavBase64(seconds) {
  const rate = 16000;
  const samples = Math.round(seconds * rate);
  const data = Buffer.alloc(44 + samples * 2);
  data.write("RIFF", 0);
  data.writeUInt32LE(36 + samples * 2, 4);
  data.write("WAVEfmt ", 8);
  data.writeUInt32LE(16, 16);
  data.writeUInt16LE(1, 20);
  data.writeUInt16LE(1, 22);
  data.writeUInt32LE(rate, 24);
  data.writeUInt32LE(rate * 2, 28);
  data.writeUInt16LE(2, 32);
  data.writeUInt16LE(16, 34);
  data.write("data", 36);
  data.writeUInt32LE(samples * 2, 40);
  return data.toString("base64");
}

// A second catalogue model, not downloaded.
const SMALL = {
  id: "whisper-small",
  name: "Whisper Small",
  description: "Small and quick",
  filename: "ggml-small.bin",
  url: "http://127.0.0.1:9/ggml-small.bin",
  size_mb: 487,
  is_downloaded: false,
  is_downloading: false,
  partial_size: 0,
  is_directory: false,
  engine_type: "Whisper",
  accuracy_score: 0.6,
  speed_score: 0.7,
  supports_translation: true,
  is_recommended: false,
  supported_languages: ["en", "ja", "pt"],
  supports_language_selection: true,
  is_custom: false,
};

const entry = (id, fileName, text, timestamp, saved = false) => ({
  id,
  file_name: fileName,
  timestamp,
  saved,
  title: `Recording ${id}`,
  transcription_text: text,
  post_processed_text: null,
  post_process_prompt: null,
});

describe("models, history, shortcuts and footer in Chromium", () => {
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
   * Opens the main page in English and waits for the layout. `setup` runs in
   * the page once the double exists and before the page's own scripts. With
   * `clock`, page time stands still once the layout is shown.
   */
  async function open({ settings = {}, setup, clock = false } = {}) {
    const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    if (clock) await page.clock.install({ time: new Date("2026-03-02T09:00:00Z") });
    await page.addInitScript((o) => (window.__MURMEL_DOUBLE_OPTIONS__ = o), { platform: "linux", settings: { app_language: "en", ...settings } });
    await page.addInitScript({ path: doubleScript });
    if (setup) await page.addInitScript(setup.fn, setup.arg);
    await page.goto(base + "/");
    await page.getByRole("navigation").waitFor();
    // From here on time moves only when the test says so.
    if (clock) await page.clock.pauseAt(new Date("2026-03-02T10:00:00Z"));
    const calls = (name) => page.evaluate((n) => window.__MURMEL_DOUBLE__.callsOf(n).map((c) => c.args), name);
    const emit = (event, payload) => page.evaluate(([e, p]) => window.__MURMEL_DOUBLE__.emit(e, p), [event, payload]);
    const goTo = (section) => page.getByRole("navigation").getByRole("button", { name: section, exact: true }).click();
    return { page, errors, calls, emit, goTo, close: () => context.close() };
  }

  const card = (page, id) => page.locator(`[data-model-id="${id}"]`);
  const footerStatus = (page) => page.locator("footer [data-model-status]");
  const withSmall = { fn: (m) => window.__MURMEL_DOUBLE__.models.push(m), arg: SMALL };

  describe("Models section", () => {
    it("shows the built-in model as the one active card, and a language filter that can empty the list", async () => {
      const { page, errors, goTo, close } = await open();
      await goTo("Models");
      await page.getByRole("heading", { name: "Transcription Models" }).waitFor();
      assert.equal(await page.getByText("Downloaded Models").count(), 1);
      assert.equal(await page.getByText("Available to Download").count(), 0);
      assert.equal(await card(page, "parakeet-tdt-0.6b-v3").getAttribute("data-status"), "active");
      assert.equal(await page.locator("[data-model-id]").count(), 1);

      const filter = page.getByRole("button", { name: "All Languages" });
      await filter.click();
      const search = page.getByRole("textbox", { name: "Search languages..." });
      assert.equal(await search.evaluate((el) => el === document.activeElement), true);
      await search.fill("zzz");
      await page.getByText("No languages found").waitFor();
      await search.fill("japan");
      await search.press("Enter");
      await page.getByText("No models match this filter.").waitFor();
      assert.equal(await page.locator("[data-model-id]").count(), 0);
      assert.equal(await page.getByRole("button", { name: "Japanese" }).getAttribute("aria-expanded"), "false");

      // Leaving and coming back starts from every language again.
      await goTo("History");
      await goTo("Models");
      await card(page, "parakeet-tdt-0.6b-v3").waitFor();
      assert.equal(await page.getByRole("button", { name: "All Languages" }).count(), 1);
      assert.deepEqual(errors, []);
      await close();
    });

    it("asks before deleting the active model, and deletes nothing on no", async () => {
      const { page, calls, close, goTo } = await open();
      await goTo("Models");
      const active = card(page, "parakeet-tdt-0.6b-v3");
      await active.getByRole("button", { name: "Delete" }).click();
      await until(page, () => window.__MURMEL_DOUBLE__.dialogs.length === 1, null, "the question");
      const [dialog] = await page.evaluate(() => window.__MURMEL_DOUBLE__.dialogs);
      assert.deepEqual(dialog, {
        service: "plugin:dialog|ask",
        args: {
          title: "Delete Model",
          kind: "warning",
          message: "Parakeet V3 is your active model. Deleting it will stop transcriptions until you select a new model. Are you sure?",
        },
      });
      assert.deepEqual(await calls("delete_model"), []);
      // The delete button does not choose the card.
      assert.deepEqual(await calls("set_active_model"), []);

      await page.evaluate(() => window.__MURMEL_DOUBLE__.dialogAnswers.push(true));
      await active.getByRole("button", { name: "Delete" }).click();
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("delete_model").length === 1, null, "the deletion");
      assert.deepEqual(await calls("delete_model"), [{ modelId: "parakeet-tdt-0.6b-v3" }]);
      await close();
    });

    it("shows Switching... while a selection is answered", async () => {
      const { page, calls, close, goTo } = await open();
      await goTo("Models");
      const releaseSelect = await page.evaluateHandle(() => window.__MURMEL_DOUBLE__.hold("set_active_model"));
      await card(page, "parakeet-tdt-0.6b-v3").click();
      await page.getByText("Switching...").waitFor();
      assert.equal(await card(page, "parakeet-tdt-0.6b-v3").getAttribute("data-status"), "switching");
      await releaseSelect.evaluate((release) => release());
      await until(page, () => document.querySelector('[data-model-id="parakeet-tdt-0.6b-v3"]')?.dataset.status === "active", null, "the active card");
      assert.deepEqual(await calls("set_active_model"), [{ modelId: "parakeet-tdt-0.6b-v3" }]);
      await close();
    });

    it("downloads from the card with progress and a cancel that puts it back under Available to Download", async () => {
      const { page, calls, emit, close, goTo } = await open({ setup: withSmall });
      await goTo("Models");
      const small = card(page, "whisper-small");
      assert.equal(await small.getAttribute("data-status"), "downloadable");
      assert.match(await small.innerText(), /487 MB/);
      assert.match(await small.innerText(), /Translate to English/);
      await small.click();
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("download_model").length === 1, null, "the download");
      assert.deepEqual(await calls("download_model"), [{ modelId: "whisper-small" }]);
      await emit("model-download-progress", { model_id: "whisper-small", downloaded: 1_000_000, total: 4_000_000, percentage: 25.4 });
      await small.getByText("Downloading 25%").waitFor();
      // Now listed with the user's own models, above the available header (which has nothing left under it).
      assert.equal(await small.getAttribute("data-status"), "downloading");
      assert.equal(await page.getByText("Available to Download").count(), 0);
      assert.equal(await small.getByRole("progressbar").getAttribute("aria-valuenow"), "25");
      await footerStatus(page).getByText("Downloading 25%").waitFor();

      await small.getByRole("button", { name: "Cancel download" }).click();
      await page.getByText("Available to Download").waitFor();
      assert.equal(await small.getAttribute("data-status"), "downloadable");
      assert.deepEqual(await calls("cancel_download"), [{ modelId: "whisper-small" }]);
      assert.equal(await page.locator("footer [data-download-strip]").count(), 0);
      await close();
    });
  });

  describe("footer model selector", () => {
    it("after a completed download selects nothing while recording, and the model once about 500 ms later when idle", async () => {
      const { page, calls, emit, close } = await open({
        clock: true,
        setup: {
          fn: (m) => {
            const double = window.__MURMEL_DOUBLE__;
            double.models.push({ ...m, is_downloaded: true });
            window.__recording = true;
            double.setBody("is_recording", () => window.__recording);
          },
          arg: SMALL,
        },
      });
      await footerStatus(page).waitFor();
      await emit("model-download-complete", "whisper-small");
      await page.clock.runFor(2000);
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("is_recording").length === 1, null, "the recording question");
      assert.deepEqual(await calls("set_active_model"), []);

      await page.evaluate(() => (window.__recording = false));
      await emit("model-download-complete", "whisper-small");
      await page.clock.runFor(450);
      assert.equal((await calls("is_recording")).length, 1);
      await page.clock.runFor(60);
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("set_active_model").length === 1, null, "the selection");
      assert.deepEqual(await calls("set_active_model"), [{ modelId: "whisper-small" }]);

      await emit("model-state-changed", { event_type: "loading_started", model_id: "whisper-small", model_name: "Whisper Small", error: null });
      await footerStatus(page).getByText("Loading Whisper Small...").waitFor();
      assert.equal(await footerStatus(page).getAttribute("title"), "Model status: Loading Whisper Small...");
      await emit("model-state-changed", { event_type: "loading_completed", model_id: "whisper-small", model_name: "Whisper Small", error: null });
      await until(page, () => document.querySelector("footer [data-model-status]")?.dataset.modelStatus === "ready", null, "ready");
      assert.equal(await footerStatus(page).innerText(), "Whisper Small");
      await page.clock.runFor(5000);
      assert.equal((await calls("set_active_model")).length, 1);
      await close();
    });

    it("lists the downloaded models and switches on a choice; a refused switch shows the error", async () => {
      const { page, calls, close } = await open({ setup: { fn: (m) => window.__MURMEL_DOUBLE__.models.push({ ...m, is_downloaded: true }), arg: SMALL } });
      await footerStatus(page).click();
      const list = page.locator("footer").getByRole("listbox");
      assert.deepEqual(await list.getByRole("option").allInnerTexts(), ["Parakeet V3\nActive\nFast and accurate, 25 European languages", "Whisper Small\nSmall and quick"]);
      await list.getByRole("option", { name: /Whisper Small/ }).click();
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("set_active_model").length === 1, null, "the switch");
      assert.equal(await list.count(), 0);

      await page.evaluate(() => window.__MURMEL_DOUBLE__.failNext("set_active_model", "Model not found: gone"));
      await footerStatus(page).click();
      await list.getByRole("option", { name: /Parakeet V3/ }).press("Enter");
      await footerStatus(page).getByText("Failed to switch model").waitFor();
      assert.equal(await footerStatus(page).getAttribute("data-model-status"), "error");
      assert.equal((await calls("set_active_model")).length, 2);

      await footerStatus(page).click();
      await list.waitFor();
      await page.mouse.click(450, 300);
      await list.waitFor({ state: "detached" });
      assert.match(await page.locator("footer [data-version]").innerText(), /^v0\.1\.0$/);
      await close();
    });

    it("shows the version from the footer's first drawing on", async () => {
      // What the footer's version text was when the footer first entered the page.
      const { page, close } = await open({
        setup: {
          fn: () => {
            new MutationObserver((_, observer) => {
              const version = document.querySelector("footer [data-version]");
              if (!version) return;
              window.__firstVersionText = version.textContent;
              observer.disconnect();
            }).observe(document, { childList: true, subtree: true });
          },
        },
      });
      await page.locator("footer").waitFor();
      assert.equal(await page.evaluate(() => window.__firstVersionText), "v0.1.0");
      await close();
    });
  });

  describe("shortcut capture", () => {
    it("records Control+Shift+KeyD from the page without toggling debug mode", async () => {
      const { page, calls, close } = await open({ settings: { keyboard_implementation: "framework" } });
      const box = page.locator('[data-shortcut-id="transcribe"]');
      await box.waitFor();
      assert.equal(await box.innerText(), "Ctrl + Space");
      await box.click();
      await box.getByText("Press keys...").waitFor();
      assert.deepEqual(await calls("suspend_binding"), [{ id: "transcribe" }]);
      await page.keyboard.down("Control");
      await page.keyboard.down("Shift");
      await page.keyboard.down("KeyD");
      await box.getByText("Ctrl + Shift + D").waitFor();
      await page.keyboard.up("Control");
      await page.keyboard.up("KeyD");
      await page.keyboard.up("Shift");
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("change_binding").length === 1, null, "the change");
      assert.deepEqual(await calls("change_binding"), [{ id: "transcribe", binding: "ctrl+shift+d" }]);
      assert.deepEqual(await calls("change_debug_mode_setting"), []);
      assert.equal(await page.getByRole("navigation").getByRole("button", { name: "Debug" }).count(), 0);
      assert.equal(await box.innerText(), "Ctrl + Shift + D");
      await close();
    });

    it("records through the keyboard hook's events in native capture, and Escape cancels it", async () => {
      const { page, calls, emit, close } = await open({
        setup: {
          fn: () => {
            const double = window.__MURMEL_DOUBLE__;
            double.setBody("start_tobrin_keys_recording", () => null);
            double.setBody("stop_tobrin_keys_recording", () => null);
          },
        },
      });
      const box = page.locator('[data-shortcut-id="transcribe"]');
      await box.click();
      await until(page, () => window.__MURMEL_DOUBLE__.listenerCount("tobrin-keys-event") === 1, null, "the hook's events");
      assert.deepEqual(await calls("start_tobrin_keys_recording"), [{ bindingId: "transcribe" }]);
      const hookEvent = (is_key_down, hotkey_string) => emit("tobrin-keys-event", { modifiers: [], key: "", is_key_down, hotkey_string });
      await hookEvent(false, "");
      await hookEvent(true, "ctrl");
      await box.getByText("Ctrl", { exact: true }).waitFor();
      await hookEvent(true, "ctrl+alt+m");
      await box.getByText("Ctrl + Alt + M").waitFor();
      assert.deepEqual(await calls("change_binding"), []);
      await hookEvent(false, "");
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("stop_tobrin_keys_recording").length === 1, null, "the end of the capture");
      assert.deepEqual(await calls("change_binding"), [{ id: "transcribe", binding: "ctrl+alt+m" }]);
      assert.equal(await page.evaluate(() => window.__MURMEL_DOUBLE__.listenerCount("tobrin-keys-event")), 0);

      await box.click();
      await until(page, () => window.__MURMEL_DOUBLE__.listenerCount("tobrin-keys-event") === 1, null, "the second capture");
      await page.keyboard.press("Escape");
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("stop_tobrin_keys_recording").length === 2, null, "the cancel");
      assert.deepEqual((await calls("change_binding")).at(-1), { id: "transcribe", binding: "ctrl+alt+m" });
      assert.equal(await box.innerText(), "Ctrl + Alt + M");
      await close();
    });
  });

  describe("History section", () => {
    const twoEntries = {
      fn: ({ wav, entries }) => {
        const double = window.__MURMEL_DOUBLE__;
        const bytes = Uint8Array.from(atob(wav), (c) => c.charCodeAt(0));
        double.recordings.set("murmel-100.wav", bytes);
        double.history = entries;
      },
      arg: {
        wav: wavBase64(2.5),
        entries: [
          entry(2, "murmel-200.wav", "Second dictation, its file is gone", 1772442000),
          entry(1, "murmel-100.wav", "Paciente refere dor torácica", 1772438400, true),
        ],
      },
    };

    it("lists the entries newest first and reloads on history-updated", async () => {
      const { page, emit, close, goTo } = await open({ setup: twoEntries });
      await goTo("History");
      const blocks = page.locator("[data-entry-id]");
      await blocks.first().waitFor();
      assert.deepEqual(await blocks.evaluateAll((els) => els.map((e) => e.dataset.entryId)), ["2", "1"]);
      assert.match(await blocks.nth(1).innerText(), /March 2, 2026/);
      assert.equal(await blocks.nth(1).getByRole("button", { name: "Remove from saved" }).count(), 1);
      assert.equal(await blocks.nth(0).getByRole("button", { name: "Save transcription" }).count(), 1);

      await page.evaluate((e) => window.__MURMEL_DOUBLE__.history.unshift(e), entry(3, "murmel-300.wav", "A new one", 1772445600));
      await emit("history-updated", null);
      await until(page, () => document.querySelectorAll("[data-entry-id]").length === 3, null, "the new entry");
      assert.equal(await blocks.first().getAttribute("data-entry-id"), "3");

      await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
      await blocks.nth(2).getByRole("button", { name: "Copy transcription to clipboard" }).click();
      await until(page, () => document.querySelector('[data-entry-id="1"] [data-copy-text]')?.dataset.copyText === "copied", null, "the copy's check");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Paciente refere dor torácica");

      // The star changes once the list reloads after the native side's announcement.
      await blocks.nth(1).getByRole("button", { name: "Save transcription" }).click();
      await blocks.nth(1).getByRole("button", { name: "Remove from saved" }).waitFor();
      await close();
    });

    it("draws every action's icon and keeps each entry's controls in keyboard order", async () => {
      const { page, errors, close, goTo } = await open({ setup: twoEntries });
      await goTo("History");
      const saved = page.locator('[data-entry-id="1"]');
      await saved.waitFor();
      // Every button paints its drawing; the saved entry's star is the filled one.
      const drawn = await saved.locator("button").evaluateAll((buttons) =>
        buttons.map((b) => [b.getAttribute("aria-label"), getComputedStyle(b, "::before").maskImage.startsWith('url("data:image/svg+xml'), [...b.classList].find((c) => c.startsWith("history-icon-"))]),
      );
      assert.deepEqual(drawn, [
        ["Copy transcription to clipboard", true, "history-icon-copy"],
        ["Copy audio file (pastes as attachment in messaging apps)", true, "history-icon-file-audio"],
        ["Remove from saved", true, "history-icon-star-filled"],
        ["Delete entry", true, "history-icon-trash"],
        ["Play", true, "history-icon-play"],
      ]);
      assert.equal(await page.locator('[data-entry-id="2"]').getByRole("button", { name: "Save transcription" }).getAttribute("class").then((c) => c.includes("history-icon-star ")), true);

      await saved.getByRole("button", { name: "Copy transcription to clipboard" }).focus();
      const order = [];
      for (let i = 0; i < 5; i++) {
        await page.keyboard.press("Tab");
        order.push(await page.evaluate(() => document.activeElement.getAttribute("aria-label")));
      }
      assert.deepEqual(order, ["Copy audio file (pastes as attachment in messaging apps)", "Remove from saved", "Delete entry", "Play", "Seek"]);

      // Enter on Play loads and plays; the focus stays on the player's button.
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Enter");
      await saved.getByRole("button", { name: "Pause" }).waitFor();
      await until(page, () => document.activeElement?.getAttribute("aria-label") === "Pause", null, "the focus on Pause");
      assert.deepEqual(errors, []);
      await close();
    });

    it("plays a recording from its bytes as a blob, loading only metadata, and frees it when the section goes", async () => {
      const { page, calls, close, goTo } = await open({ setup: twoEntries });
      await goTo("History");
      const player = page.locator('[data-player="murmel-100.wav"]');
      await player.waitFor();
      // No media element before a play: nothing to load, nothing set up.
      assert.equal(await page.locator("[data-player] audio").count(), 0);
      await page.evaluate(() => {
        window.__revoked = [];
        const revoke = URL.revokeObjectURL.bind(URL);
        URL.revokeObjectURL = (u) => {
          window.__revoked.push(u);
          revoke(u);
        };
      });
      await player.getByRole("button", { name: "Play" }).click();
      await until(page, () => document.querySelector('[data-player="murmel-100.wav"] [data-time="duration"]')?.textContent === "0:02", null, "the duration");
      assert.deepEqual(await calls("get_audio_file_path"), [{ fileName: "murmel-100.wav" }]);
      const src = await player.locator("audio").getAttribute("src");
      assert.match(src, /^blob:/);
      assert.equal(await player.locator("audio").getAttribute("preload"), "metadata");
      assert.deepEqual(
        (await calls("plugin:fs|read_file")).map((a) => a.path),
        ["/recordings/murmel-100.wav"],
      );

      // The missing recording leaves its own player silent.
      const gone = page.locator('[data-player="murmel-200.wav"]');
      await gone.getByRole("button", { name: "Play" }).click();
      await until(page, () => window.__MURMEL_DOUBLE__.callsOf("plugin:fs|read_file").length === 2, null, "the second read");
      await gone.getByRole("button", { name: "Play" }).and(page.locator(":enabled")).waitFor();
      assert.equal(await gone.locator("audio").count(), 0);

      await page.getByRole("navigation").getByRole("button", { name: "Models", exact: true }).click();
      await until(page, (u) => window.__revoked.includes(u), src, "the blob's release");
      await close();
    });

    it("seeks to the last chosen time when a drag is released outside the slider", async () => {
      const { page, close, goTo } = await open({ setup: twoEntries });
      await goTo("History");
      const player = page.locator('[data-player="murmel-100.wav"]');
      await player.getByRole("button", { name: "Play" }).click();
      await until(page, () => document.querySelector('[data-player="murmel-100.wav"] [data-time="duration"]')?.textContent === "0:02", null, "the duration");
      const audio = player.locator("audio");
      await audio.evaluate((a) => a.pause());
      await player.getByRole("button", { name: "Play" }).waitFor();
      await audio.evaluate((a) => (a.currentTime = 0));
      const slider = player.getByRole("slider", { name: "Seek" });
      const box = await slider.boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + 2, y);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.8, y, { steps: 4 });
      const chosen = Number(await slider.inputValue());
      assert.ok(chosen > 1.5, `chosen ${chosen}`);
      // During the drag the media stays where it was.
      assert.equal(await audio.evaluate((a) => a.currentTime), 0);
      await page.mouse.move(box.x + box.width * 0.8, y + 200);
      await page.mouse.up();
      await until(page, (t) => Math.abs(document.querySelector('[data-player="murmel-100.wav"] audio').currentTime - t) < 0.05, chosen, "the seek");
      assert.match(await player.locator('[data-time="elapsed"]').innerText(), /^0:0[12]$/);
      await close();
    });

    it("shows a failed audio copy as a cross with the error for 5 s, and a failed delete as an error box", async () => {
      const { page, calls, close, goTo } = await open({ setup: twoEntries, clock: true });
      await goTo("History");
      const block = page.locator('[data-entry-id="2"]');
      const copyAudio = block.getByRole("button", { name: "Copy audio file (pastes as attachment in messaging apps)" });
      await copyAudio.click();
      await until(page, () => document.querySelector('[data-entry-id="2"] [data-copy-audio]')?.dataset.copyAudio === "failed", null, "the cross");
      assert.equal(await copyAudio.getAttribute("title"), "Audio file not found: murmel-200.wav");
      await page.clock.runFor(4900);
      assert.equal(await copyAudio.getAttribute("data-copy-audio"), "failed");
      await page.clock.runFor(200);
      await until(page, () => document.querySelector('[data-entry-id="2"] [data-copy-audio]')?.dataset.copyAudio === "idle", null, "the cross to go");

      const other = page.locator('[data-entry-id="1"]').getByRole("button", { name: "Copy audio file (pastes as attachment in messaging apps)" });
      await other.click();
      await until(page, () => document.querySelector('[data-entry-id="1"] [data-copy-audio]')?.dataset.copyAudio === "copied", null, "the check");
      await page.clock.runFor(2100);
      await until(page, () => document.querySelector('[data-entry-id="1"] [data-copy-audio]')?.dataset.copyAudio === "idle", null, "the check to go");

      await page.evaluate(() => window.__MURMEL_DOUBLE__.failNext("delete_history_entry", "database is locked"));
      await block.getByRole("button", { name: "Delete entry" }).click();
      await until(page, () => window.__MURMEL_DOUBLE__.dialogs.length === 1, null, "the error box");
      assert.deepEqual(await page.evaluate(() => window.__MURMEL_DOUBLE__.dialogs[0]), {
        service: "plugin:dialog|message",
        args: { message: "Failed to delete entry. Please try again.", kind: "error" },
      });
      assert.equal(await page.locator("[data-entry-id]").count(), 2);
      await block.getByRole("button", { name: "Delete entry" }).click();
      await until(page, () => document.querySelectorAll("[data-entry-id]").length === 1, null, "the deletion");
      assert.deepEqual(await calls("delete_history_entry"), [{ id: 2 }, { id: 2 }]);
      await close();
    });
  });
});
