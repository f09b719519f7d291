// What the browser cases share: where the built pages and the bridge double
// are, which Chromium runs them, a server that serves the page set as the
// asset scheme does, and a bounded wait for a condition in the page.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { extname, join, normalize, resolve } from "node:path";
import { chromium } from "playwright-core";

export const dist = resolve(process.env.MURMEL_FRONTEND_DIST ?? "dist");
export const doubleScript = join(resolve(process.env.MURMEL_FRONTEND_DOUBLE ?? "double"), "bridge-double.js");
export const chromiumPath = process.env.MURMEL_CHROMIUM ?? "/usr/bin/chromium";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".svg": "image/svg+xml" };

// "/" is "/index.html", anything else unknown is 404.
export function servePages() {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://localhost").pathname;
    const file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist + "/") || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    res.end(await readFile(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

// Polls a condition in the page: styles animate, so values settle over time.
export async function until(page, fn, arg, what) {
  try {
    return await page.waitForFunction(fn, arg, { timeout: 15_000, polling: 50 });
  } catch (e) {
    throw new Error(`timed out waiting for ${what}: ${e.message}`);
  }
}

// The page set served on 127.0.0.1 and a headless Chromium to open it; the
// caller closes both with `close()`.
export async function startPagesAndBrowser() {
  if (!existsSync(join(dist, "index.html"))) throw new Error(`no page set in ${dist}`);
  if (!existsSync(doubleScript)) throw new Error(`no bridge double at ${doubleScript}`);
  const server = await servePages();
  const base = `http://127.0.0.1:${server.address().port}`;
  // As root Chromium's sandbox cannot start; the test turns it off, the product never runs Chromium.
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-sandbox"] });
  const close = async () => {
    await browser.close();
    await new Promise((ok) => server.close(ok));
  };
  return { base, browser, close };
}
