// The shipped main page in Chromium against murmel-devbridge: the real command
// layer and managers, the settings file, the SQLite history with its WAV files
// and a model host on 127.0.0.1.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { eventually, launchBrowser, openPage, startDevbridge, storedSettings, wavSeconds } from "./harness.mjs";

const MODEL_ID = "parakeet-tdt-0.6b-v3";
const MODEL_FOLDER = "parakeet-tdt-0.6b-v3-int8";
const english = ["--settings", JSON.stringify({ app_language: "en" })];

// The General section is up: its sidebar entry is the current one and its rows are drawn.
async function generalShown(page) {
  await page.getByRole("button", { name: "General", exact: true }).and(page.locator('[aria-current="page"]')).waitFor({ timeout: 60_000 });
  await page.getByRole("switch", { name: "Push To Talk" }).waitFor({ timeout: 30_000 });
}

// The player's time text: minutes, a colon, two-digit seconds, both rounded down.
const timeText = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, "0")}`;

describe("main page against murmel-devbridge", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  it("onboards with the model downloaded from the 127.0.0.1 host, then shows General", async () => {
    const bridge = await startDevbridge(english);
    const { page, errors, close } = await openPage(browser, bridge);
    const consoleErrors = [];
    page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
    try {
      // The catalogue points at the run's own host.
      const url = await page.evaluate((id) => window.__MURMEL__.invoke("get_model_info", { modelId: id }).then((m) => m.url), MODEL_ID);
      assert.equal(url, `${bridge.model_host}/parakeet-v3-int8.tar.gz`);

      await page.getByText("To get started, choose a transcription model").waitFor({ timeout: 60_000 });
      const card = page.getByRole("group", { name: "Parakeet V3" });
      await card.click();
      await generalShown(page).catch((e) => {
        throw new Error(`${e.message}\npage errors: ${consoleErrors.join(" | ")}`);
      });

      // Downloaded, extracted into its folder and selected: on disk and in the settings file.
      const folder = join(bridge.data_dir, "models", MODEL_FOLDER);
      assert.ok(existsSync(folder), `no ${folder}`);
      assert.ok(readdirSync(folder).includes("vocab.txt"), readdirSync(folder).join(", "));
      assert.ok(!existsSync(`${folder}.partial`) && !existsSync(`${folder}.extracting`));
      await eventually(async () => (await storedSettings(bridge)).selected_model === MODEL_ID, "the selected model in the settings file");
      assert.deepEqual(errors, []);
    } finally {
      await close();
      await bridge.stop();
    }
  });

  it("stores a setting changed in the page in settings_store.json", async () => {
    const bridge = await startDevbridge(["--seed-model", ...english]);
    const { page, errors, close } = await openPage(browser, bridge);
    try {
      await generalShown(page);
      const initial = (await storedSettings(bridge)).push_to_talk;
      assert.equal(typeof initial, "boolean");
      const toggle = page.getByRole("switch", { name: "Push To Talk" });
      assert.equal(await toggle.getAttribute("aria-checked"), String(initial));
      await toggle.click();
      await eventually(async () => (await toggle.getAttribute("aria-checked")) === String(!initial), "the switch turned");
      await eventually(async () => (await storedSettings(bridge)).push_to_talk === !initial, "push_to_talk in the settings file");
      // A new page reads it back from the native side.
      await page.reload();
      await generalShown(page);
      assert.equal(await page.getByRole("switch", { name: "Push To Talk" }).getAttribute("aria-checked"), String(!initial));
      assert.deepEqual(errors, []);
    } finally {
      await close();
      await bridge.stop();
    }
  });

  it("lists the real history rows, and each player reports its WAV's duration", async () => {
    const dictations = [
      [1.5, "Paciente refere cefaleia há três dias."],
      [2.25, "Pressão arterial de doze por oito."],
      [3.4, "Sem alergias medicamentosas conhecidas."],
    ];
    const bridge = await startDevbridge([
      "--seed-model",
      ...english,
      ...dictations.flatMap(([seconds, text]) => ["--dictation", `${seconds}:${text}`]),
    ]);
    const { page, errors, close } = await openPage(browser, bridge);
    try {
      await generalShown(page);
      await page.getByRole("button", { name: "History", exact: true }).click();
      const entries = page.locator("[data-entry-id]");
      await eventually(async () => (await entries.count()) === dictations.length, "three history entries");
      const shown = (await entries.locator("p").allInnerTexts()).sort();
      assert.deepEqual(shown, dictations.map(([, text]) => text).sort());

      // Players load their recording only when asked to play.
      assert.equal(await page.locator("audio[src]").count(), 0);
      assert.equal(bridge.history.length, dictations.length);
      for (const fileName of bridge.history) {
        const seconds = await wavSeconds(join(bridge.data_dir, "recordings", fileName));
        const player = page.locator(`[data-player="${fileName}"]`);
        await player.getByRole("button", { name: "Play" }).click();
        await eventually(
          async () => Math.abs((await player.locator("audio").evaluate((a) => a.duration)) - seconds) < 0.01,
          `the duration of ${fileName} (${seconds} s)`,
        );
        assert.equal(await player.locator('[data-time="duration"]').innerText(), timeText(seconds));
      }
      const expected = dictations.map(([s]) => s).sort();
      const read = (await Promise.all(bridge.history.map((f) => wavSeconds(join(bridge.data_dir, "recordings", f))))).sort();
      assert.deepEqual(read.map((s) => Math.round(s * 100) / 100), expected);
      assert.deepEqual(errors, []);
    } finally {
      await close();
      await bridge.stop();
    }
  });
});
