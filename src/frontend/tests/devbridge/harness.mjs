// Starts murmel-devbridge (MURMEL_DEVBRIDGE) for one case and opens the shipped
// pages it serves in Debian's Chromium, with the page API over its HTTP bridge
// (MURMEL_DEVBRIDGE_PAGE_API) installed before the page's own scripts.
import { spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

export const devbridgePath = process.env.MURMEL_DEVBRIDGE ?? "";
export const pageApiPath = process.env.MURMEL_DEVBRIDGE_PAGE_API ?? "";
const chromiumPath = process.env.MURMEL_CHROMIUM ?? "/usr/bin/chromium";

// Start-up of a sanitizer build on a loaded machine can take a while.
const START_LIMIT_MS = 120_000;

export function launchBrowser() {
  assert.ok(existsSync(devbridgePath), `no murmel-devbridge at "${devbridgePath}"`);
  assert.ok(existsSync(pageApiPath), `no page API script at "${pageApiPath}"`);
  // As root Chromium's sandbox cannot start; the test turns it off, the product never runs Chromium.
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-sandbox"] });
}

/** One devbridge run: {port, token, data_dir, model_host, history, base, log(), stop()}. */
export function startDevbridge(args = []) {
  const child = spawn(devbridgePath, args, { stdio: ["pipe", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (d) => {
    log = (log + d).slice(-200_000);
  });
  const exited = new Promise((ok) => child.once("exit", (code, signal) => ok({ code, signal })));
  const announced = new Promise((ok, fail) => {
    let out = "";
    const timer = setTimeout(() => fail(new Error(`murmel-devbridge did not start:\n${log}`)), START_LIMIT_MS);
    child.stdout.on("data", (d) => {
      out += d;
      const end = out.indexOf("\n");
      if (end < 0) return;
      clearTimeout(timer);
      try {
        ok(JSON.parse(out.slice(0, end)));
      } catch (e) {
        fail(new Error(`murmel-devbridge announced ${out.slice(0, end)}: ${e.message}`));
      }
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      fail(new Error(`murmel-devbridge ended (${code ?? signal}) before it served:\n${log}`));
    });
  });
  return announced.then((info) => ({
    ...info,
    base: `http://127.0.0.1:${info.port}`,
    log: () => log,
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill("SIGKILL"), 60_000);
      const { code, signal } = await exited;
      clearTimeout(timer);
      assert.equal(code, 0, `murmel-devbridge ended with ${code ?? signal}:\n${log}`);
    },
  }));
}

/** The page at `path` with the page API over the bridge; errors collects the page's uncaught errors. */
export async function openPage(browser, bridge, path = "/", { viewport = { width: 680, height: 570 } } = {}) {
  const context = await browser.newContext({
    viewport,
    // The document and its files need the token as much as the calls do.
    extraHTTPHeaders: { authorization: `Bearer ${bridge.token}` },
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript((token) => (window.__MURMEL_DEVBRIDGE__ = { token }), bridge.token);
  await page.addInitScript({ path: pageApiPath });
  await page.goto(bridge.base + path);
  return { page, errors, close: () => context.close() };
}

/** Waits, with a bound, until `probe` answers something truthy; returns it. */
export async function eventually(probe, what, limitMs = 30_000) {
  const deadline = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

/** The stored settings record, as the settings file holds it now. */
export async function storedSettings(bridge) {
  const text = await readFile(join(bridge.data_dir, "settings_store.json"), "utf8");
  return JSON.parse(text).settings;
}

/** Seconds of sound in a PCM WAV file, from its own header. */
export async function wavSeconds(path) {
  const bytes = await readFile(path);
  assert.equal(bytes.toString("ascii", 0, 4), "RIFF");
  assert.equal(bytes.toString("ascii", 8, 12), "WAVE");
  let offset = 12;
  let format;
  while (offset + 8 <= bytes.length) {
    const id = bytes.toString("ascii", offset, offset + 4);
    const size = bytes.readUInt32LE(offset + 4);
    if (id === "fmt ") {
      format = { channels: bytes.readUInt16LE(offset + 10), rate: bytes.readUInt32LE(offset + 12), bits: bytes.readUInt16LE(offset + 22) };
    } else if (id === "data") {
      assert.ok(format, "no fmt chunk before the data");
      return size / (format.rate * format.channels * (format.bits / 8));
    }
    offset += 8 + size + (size % 2);
  }
  throw new Error(`no data chunk in ${path}`);
}
