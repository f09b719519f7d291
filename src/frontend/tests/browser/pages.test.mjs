// The built pages in Debian's Chromium, with the bridge double in place of the
// native side. Needs MURMEL_FRONTEND_DIST (the page set) and
// MURMEL_FRONTEND_DOUBLE (the folder holding bridge-double.js).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { doubleScript, startPagesAndBrowser, until } from "./pageServer.mjs";

const expectedHeight = (level) => Math.min(20, 4 + Math.pow(level, 0.7) * 16);
const expectedOpacity = (level) => Math.min(1, Math.max(0.2, level * 1.7));

describe("pages in Chromium", () => {
  let browser;
  let base;
  let close;

  before(async () => {
    ({ base, browser, close } = await startPagesAndBrowser());
  });

  after(async () => {
    await close?.();
  });

  async function open(path, options = {}, colorScheme = "light") {
    const viewport = path.includes("overlay") ? { width: 172, height: 36 } : { width: 680, height: 570 };
    const context = await browser.newContext({ viewport, colorScheme });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.addInitScript((o) => (window.__MURMEL_DOUBLE_OPTIONS__ = o), options);
    await page.addInitScript({ path: doubleScript });
    await page.goto(base + path);
    return { page, errors, close: () => context.close() };
  }

  it("loads the main page with its title, platform and logo", async () => {
    const { page, errors, close } = await open("/", { settings: { app_language: "en" } });
    assert.equal(await page.title(), "Murmel");
    await until(page, () => document.documentElement.dataset.platform === "linux", null, "data-platform");
    await until(page, () => document.documentElement.lang === "en", null, "the language from the settings");
    const logo = page.locator("img.logo-light");
    await until(page, () => document.querySelector("img.logo-light")?.naturalWidth === 79, null, "the logo");
    assert.equal(await logo.getAttribute("alt"), "Murmel");
    assert.deepEqual(errors, []);
    await close();
  });

  it("draws the light and the dark theme with their logos", async () => {
    for (const [scheme, background, shown] of [
      ["light", "rgb(251, 251, 251)", "img.logo-light"],
      ["dark", "rgb(44, 43, 41)", "img.logo-dark"],
    ]) {
      const { page, close } = await open("/", {}, scheme);
      await until(page, (sel) => document.querySelector(sel)?.naturalWidth === 79, shown, `the ${scheme} logo`);
      const seen = await page.evaluate(() => ({
        background: getComputedStyle(document.body).backgroundColor,
        fontSize: getComputedStyle(document.documentElement).fontSize,
        visible: [...document.querySelectorAll("img")].filter((i) => getComputedStyle(i).display !== "none").map((i) => i.className.trim()),
      }));
      assert.deepEqual(seen, { background, fontSize: "15px", visible: [shown.slice(4)] }, scheme);
      await close();
    }
  });

  it("loads the overlay page hidden and transparent", async () => {
    const { page, errors, close } = await open("/src/overlay/index.html");
    assert.equal(await page.title(), "Recording Overlay");
    const style = await page.evaluate(() => {
      const pill = document.querySelector(".recording-overlay");
      const body = getComputedStyle(document.body);
      return { opacity: getComputedStyle(pill).opacity, background: body.backgroundColor, margin: body.margin, size: [pill.offsetWidth, pill.offsetHeight] };
    });
    assert.deepEqual(style, { opacity: "0", background: "rgba(0, 0, 0, 0)", margin: "0px", size: [172, 36] });
    assert.deepEqual(errors, []);
    await close();
  });

  it("draws the bars the levels give, and fades out on hide", async () => {
    const { page, errors, close } = await open("/src/overlay/index.html");
    await until(page, () => window.__MURMEL_DOUBLE__.listenerCount("mic-level") === 1, null, "the overlay's subscriptions");
    await page.evaluate(() => window.__MURMEL_DOUBLE__.emit("show-overlay", "recording"));
    await until(page, () => getComputedStyle(document.querySelector(".recording-overlay")).opacity === "1", null, "the fade-in");
    // Three events: bands 0-4 at 1 and the rest at 0.2 (a short payload counts as 0 beyond its end).
    const payload = [1, 1, 1, 1, 1, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2];
    for (let i = 0; i < 3; i++) await page.evaluate((p) => window.__MURMEL_DOUBLE__.emit("mic-level", p), payload);
    await page.evaluate(() => window.__MURMEL_DOUBLE__.emit("mic-level", [1, 1, 1, 1, 1]));
    // Smoothed: 0.657 then one event of the short payload.
    const shown = payload.slice(0, 9).map((v, i) => (v * 0.657) * 0.7 + (i < 5 ? 1 : 0) * 0.3);
    const want = shown.map((l) => ({ height: expectedHeight(l), opacity: expectedOpacity(l) }));
    await until(
      page,
      (w) => {
        const bars = [...document.querySelectorAll(".bar")].map((b) => getComputedStyle(b));
        return bars.length === 9 && bars.every((s, i) => Math.abs(parseFloat(s.height) - w[i].height) < 0.05 && Math.abs(Number(s.opacity) - w[i].opacity) < 0.005);
      },
      want,
      "the bars to settle at their heights and opacities",
    );
    const transitions = await page.evaluate(() => getComputedStyle(document.querySelector(".bar")).transition);
    assert.match(transitions, /height 0\.06s ease-out/);
    assert.match(transitions, /opacity 0\.12s ease-out/);

    await page.evaluate(() => window.__MURMEL_DOUBLE__.emit("hide-overlay"));
    const duringFade = await page.evaluate(() => getComputedStyle(document.querySelector(".recording-overlay")).transition);
    assert.match(duringFade, /opacity 0\.3s ease-out/);
    await until(page, () => getComputedStyle(document.querySelector(".recording-overlay")).opacity === "0", null, "the fade-out");
    // The pill keeps its last state until the next show.
    assert.equal(await page.locator(".bar").count(), 9);
    assert.deepEqual(errors, []);
    await close();
  });

  it("cancels the recording through cancel_operation", async () => {
    const { page, close } = await open("/src/overlay/index.html");
    await until(page, () => window.__MURMEL_DOUBLE__.listenerCount("show-overlay") === 1, null, "the overlay's subscriptions");
    await page.evaluate(() => window.__MURMEL_DOUBLE__.emit("show-overlay", "recording"));
    await page.locator(".cancel-button").click();
    await until(page, () => window.__MURMEL_DOUBLE__.callsOf("cancel_operation").length === 1, null, "the cancel call");
    await close();
  });
});
