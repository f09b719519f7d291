// The command layer's contract tables, run against the bridge double, so that
// the double and the native side answer alike.
import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { BridgeDouble, MAIN_WINDOW, NO_BODY } from "../../src/bridge/double/bridgeDouble";

const contractDir = resolve(import.meta.dirname, "../../../../tests/commands/contract");

interface Case {
  case: string;
  command: string;
  args?: Record<string, unknown>;
  bytes?: boolean;
  window?: string;
  settings?: Record<string, unknown>;
  reply: { ok: boolean; value?: unknown; prefix?: string; fields?: Record<string, unknown> };
  unchanged?: boolean;
  stored?: Record<string, unknown>;
  warning?: string;
  events?: { event: string; payload: unknown }[];
}

/** The top-level elements of a JSON array, as their source texts. */
function elementTexts(text: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = -1;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
      continue;
    }
    if (c === '"') inString = true;
    else if (c === "{" || c === "[") {
      if (depth === 1 && c === "{") start = i;
      depth++;
    } else if (c === "}" || c === "]") {
      depth--;
      if (depth === 1 && c === "}") out.push(text.slice(start, i + 1));
    }
  }
  return out;
}

/** The source text of a case's "args" value ("" when it has none). */
function argsText(caseSource: string): string {
  const at = caseSource.search(/"args"\s*:/);
  if (at < 0) return "";
  const open = caseSource.indexOf("{", at);
  let depth = 0;
  let inString = false;
  for (let i = open; i < caseSource.length; i++) {
    const c = caseSource[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === "{") depth++;
    else if (c === "}" && --depth === 0) return caseSource.slice(open, i + 1);
  }
  return "";
}

/**
 * Why a page could never send this case, or null. A page's numbers are
 * doubles written by JSON.stringify: 1.0 travels as 1, and integers beyond
 * 2^53 lose their digits.
 */
function unsendable(caseSource: string): string | null {
  const source = argsText(caseSource);
  const numbers = source.replace(/"(?:[^"\\]|\\.)*"/g, '""').match(/-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/g) ?? [];
  for (const literal of numbers) {
    const value = Number(literal);
    const written = /[.eE]/.test(literal);
    if (written && Number.isInteger(value) && Math.abs(value) < 1e21) return `${literal} travels as an integer from a page`;
    if (!written && !Number.isSafeInteger(value)) return `${literal} has more digits than a page's number`;
  }
  return null;
}

const files = readdirSync(contractDir).filter((f) => f.endsWith(".json")).sort();

describe.each(files)("contract %s", (file) => {
  const text = readFileSync(join(contractDir, file), "utf8");
  const cases = JSON.parse(text) as Case[];
  const sources = elementTexts(text);
  expect(sources).toHaveLength(cases.length);

  cases.forEach((c, i) => {
    const reason = unsendable(sources[i]);
    it.skipIf(reason !== null)(`${c.case}${reason ? ` (${reason})` : ""}`, async (ctx) => {
      const double = new BridgeDouble({ window: c.window ?? MAIN_WINDOW, settings: c.settings });
      const before = JSON.stringify(double.stored);
      const answer = await double.invoke(c.command, c.bytes ? new Uint8Array([1, 2, 3]) : (c.args ?? {})).then(
        (value) => ({ ok: true, value }),
        (value) => ({ ok: false, value }),
      );
      // A case that needs a body the double does not model shows up as skipped,
      // not passed; decoding and refusals come before any body and always run.
      if (answer.value instanceof Error && answer.value.message.startsWith(NO_BODY)) ctx.skip();
      expect(answer.ok).toBe(c.reply.ok);
      if ("value" in c.reply) expect(answer.value).toEqual(c.reply.value);
      if (c.reply.prefix) expect(String(answer.value)).toMatch(new RegExp(`^${c.reply.prefix.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`));
      for (const [key, value] of Object.entries(c.reply.fields ?? {})) {
        expect((answer.value as Record<string, unknown>)[key], key).toEqual(value);
      }
      if (c.unchanged) expect(JSON.stringify(double.stored)).toBe(before);
      for (const [key, value] of Object.entries(c.stored ?? {})) expect(double.stored[key], key).toEqual(value);
      if (c.warning) expect(double.log).toContainEqual({ level: "warn", message: c.warning });
      expect(double.emitted).toEqual(c.events ?? []);
    });
  });
});
