// The History section with 1,000 entries in Debian's Chromium against the
// bridge double: time from the click on its sidebar entry until every entry is
// in the page and the frame showing them has been painted (goal: under
// 500 ms), and whether the players stayed lazy (no recording loaded before a
// play). Each run also checks that every entry is complete (its date, text,
// four actions, play button and slider), so a list drawn in part or as
// placeholders cannot pass. Prints the figures and whether the goals are met.
//
//   node history_chromium_bench.mjs <frontend dir> <dist dir> <double dir> [runs]
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { extname, join, normalize, resolve } from "node:path";

const [frontendDir, distArg, doubleArg, runsArg] = process.argv.slice(2);
if (!frontendDir || !distArg || !doubleArg) {
  console.error("usage: history_chromium_bench.mjs <frontend dir> <dist dir> <double dir> [runs]");
  process.exit(2);
}
const { chromium } = createRequire(join(resolve(frontendDir), "package.json"))("playwright-core");
const dist = resolve(distArg);
const doubleScript = join(resolve(doubleArg), "bridge-double.js");
const runs = Number(runsArg ?? 5);
const ENTRIES = 1000;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".svg": "image/svg+xml" };

function servePages() {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://localhost").pathname;
    const file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist + "/") || !existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    res.end(await readFile(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

const entries = Array.from({ length: ENTRIES }, (_, i) => ({
  id: ENTRIES - i,
  file_name: `murmel-${1765000000 - i * 60}.wav`,
  timestamp: 1765000000 - i * 60,
  saved: i % 7 === 0,
  title: "",
  transcription_text: `Ditado número ${ENTRIES - i}: paciente em acompanhamento, sem queixas novas.`,
  post_processed_text: null,
  post_process_prompt: null,
}));

const server = await servePages();
const base = `http://127.0.0.1:${server.address().port}`;
// As root Chromium's sandbox cannot start; the benchmark turns it off.
const browser = await chromium.launch({ executablePath: process.env.MURMEL_CHROMIUM ?? "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
const times = [];
const cpuTimes = [];

/** CPU milliseconds of the renderer's main thread in its top-level tasks of a trace. */
function rendererCpuMs(events) {
  const main = new Set(
    events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`),
  );
  return (
    events
      .filter((e) => e.ph === "X" && /(^|::)RunTask$/.test(e.name) && main.has(`${e.pid}:${e.tid}`))
      .reduce((sum, e) => sum + (e.tdur ?? 0), 0) / 1000
  );
}
let loaded = 0;
try {
  for (let run = 0; run < runs; run++) {
    const context = await browser.newContext({ viewport: { width: 680, height: 570 } });
    const page = await context.newPage();
    await page.addInitScript(() => (window.__MURMEL_DOUBLE_OPTIONS__ = { settings: { app_language: "en" } }));
    await page.addInitScript({ path: doubleScript });
    await page.addInitScript((list) => (window.__MURMEL_DOUBLE__.history = list), entries);
    await page.goto(base + "/");
    const history = page.getByRole("button", { name: "History", exact: true });
    await history.waitFor({ timeout: 30_000 });
    // The page's main thread's own CPU time over the same span, from Chromium's
    // trace of its top-level tasks: on a loaded machine the wall time also
    // holds the time the thread waited for a core.
    const cdp = await context.newCDPSession(page);
    const traced = [];
    cdp.on("Tracing.dataCollected", (d) => traced.push(...d.value));
    await cdp.send("Tracing.start", { categories: "toplevel,__metadata", transferMode: "ReportEvents" });
    const ms = await page.evaluate(
      (count) =>
        new Promise((done) => {
          const button = [...document.querySelectorAll("nav button")].find((b) => b.textContent.trim() === "History");
          const t0 = performance.now();
          // Looked at once per frame. Once the entries are all there, the next
          // frame's callback runs after the frame that drew them was painted:
          // that is the moment taken.
          const check = () => {
            if (document.querySelectorAll("[data-entry-id]").length >= count) {
              requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
            } else requestAnimationFrame(check);
          };
          button.click();
          requestAnimationFrame(check);
        }),
      ENTRIES,
    );
    times.push(ms);
    const ended = new Promise((ok) => cdp.once("Tracing.tracingComplete", ok));
    await cdp.send("Tracing.end");
    await ended;
    cpuTimes.push(rendererCpuMs(traced));
    const incomplete = await page.evaluate(() =>
      [...document.querySelectorAll("[data-entry-id]")].filter((block) => {
        const text = block.textContent ?? "";
        return (
          !/\d{4}/.test(text) ||
          !text.includes("paciente em acompanhamento") ||
          block.querySelectorAll("button[aria-label]").length !== 5 ||
          // Each button draws its icon, as an SVG inside or as a mask of its own.
          ![...block.querySelectorAll("button")].every(
            (b) => b.querySelector("svg") || getComputedStyle(b, "::before").maskImage.startsWith("url("),
          ) ||
          block.querySelectorAll('input[type="range"]').length !== 1
        );
      }).length,
    );
    if (incomplete > 0) throw new Error(`${incomplete} entries are not complete`);
    loaded = Math.max(loaded, await page.locator("audio[src]").count());
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
const GOAL_MS = 500;
console.log(`history section, ${ENTRIES} entries, Chromium + double: median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms over ${runs} runs (goal < ${GOAL_MS} ms: ${median < GOAL_MS ? "met" : "NOT met"})`);
cpuTimes.sort((a, b) => a - b);
console.log(`  the page's main thread's CPU time in that span: median ${cpuTimes[Math.floor(cpuTimes.length / 2)].toFixed(1)} ms, min ${cpuTimes[0].toFixed(1)} ms, max ${cpuTimes[cpuTimes.length - 1].toFixed(1)} ms (the wall time less the waits for a core on a loaded machine)`);
console.log(`recordings loaded before any play: ${loaded} (goal 0, players lazy: ${loaded === 0 ? "met" : "NOT met"})`);
