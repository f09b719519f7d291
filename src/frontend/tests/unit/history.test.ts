import { describe, expect, it } from "vitest";
import { act } from "react";
import type { HistoryEntry } from "../../src/bindings";
import { sameEntry } from "../../src/main/history/EntryBlock";
import { dateText, fillPercent, timeText } from "../../src/main/history/format";
import { ICON_STYLE_ID, iconClass, installHistoryIcons, maskRule } from "../../src/main/history/historyIcons";

describe("player times", () => {
  it.each([
    [0, "0:00"],
    [5.99, "0:05"],
    [65.4, "1:05"],
    [600, "10:00"],
    [NaN, "0:00"],
    [Infinity, "0:00"],
  ])("%d s shows %s", (seconds, text) => {
    expect(timeText(seconds)).toBe(text);
  });

  it.each([
    [1, 0, 0],
    [0, NaN, 0],
    [5, 10, 50],
    [9.95, 10, 100],
    [12, 10, 100],
    [-1, 10, 0],
  ])("%d of %d s fills %d %%", (current, duration, percent) => {
    expect(fillPercent(current, duration)).toBe(percent);
  });
});

describe("entry dates", () => {
  it("formats Unix seconds in the interface language's locale, with the month's name and two-digit times", () => {
    const ts = Math.floor(new Date(2025, 2, 7, 9, 5).getTime() / 1000);
    expect(dateText(ts, "en")).toMatch(/^March 7, 2025(,| at) 09:05( AM)?$/);
    expect(dateText(ts, "pt")).toMatch(/^7 de março de 2025(,| às) 09:05$/);
  });

  it("shows the timestamp itself when it makes no date", () => {
    expect(dateText("not a number" as unknown as number, "en")).toBe("not a number");
    expect(dateText(9e15, "en")).toBe("9000000000000000");
  });
});

describe("entry blocks", () => {
  const entry: HistoryEntry = {
    id: 7,
    file_name: "murmel-7.wav",
    timestamp: 1772438400,
    saved: false,
    title: "Recording 7",
    transcription_text: "Paciente refere dor",
    post_processed_text: null,
    post_process_prompt: null,
  };

  it("are drawn again only when something they show changed", () => {
    expect(sameEntry(entry, { ...entry })).toBe(true);
    // Fields the block does not show.
    expect(sameEntry(entry, { ...entry, title: "Other", post_processed_text: "x" })).toBe(true);
    for (const change of [{ id: 8 }, { file_name: "murmel-8.wav" }, { timestamp: 1 }, { saved: true }, { transcription_text: "Outro" }]) {
      expect(sameEntry(entry, { ...entry, ...change }), JSON.stringify(change)).toBe(false);
    }
  });
});

describe("entry icons", () => {
  it("give each drawing's class its SVG as a mask address", () => {
    const rule = maskRule("star", '<svg xmlns="http://www.w3.org/2000/svg"><path d="M1 2z"/></svg>');
    const address = /^\.history-icon-star\{--icon:url\("data:image\/svg\+xml,([^"]*)"\)\}$/.exec(rule);
    expect(address).not.toBeNull();
    expect(decodeURIComponent(address![1])).toBe('<svg xmlns="http://www.w3.org/2000/svg"><path d="M1 2z"/></svg>');
  });

  it("are put into the page once, one rule per drawing, from the Lucide drawings", () => {
    // The tests run as React's test environment, where every update is in act().
    act(() => installHistoryIcons());
    act(() => installHistoryIcons());
    const styles = document.querySelectorAll(`style#${ICON_STYLE_ID}`);
    expect(styles).toHaveLength(1);
    const rules = styles[0].textContent!.split("\n");
    const names = rules.map((r) => /^\.history-icon-([a-z-]+)\{/.exec(r)?.[1]);
    expect(names).toEqual(["copy", "file-audio", "star", "star-filled", "trash", "check", "x", "play", "pause", "loader"]);
    const svg = (name: string) => decodeURIComponent(/,([^"]*)"/.exec(rules[names.indexOf(name)])![1]);
    expect(svg("star")).toContain('fill="none"');
    expect(svg("star-filled")).toContain('fill="currentColor"');
    expect(svg("copy")).toMatch(/^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg"[^>]*viewBox="0 0 24 24"[^>]*><rect /);
    expect(iconClass("trash")).toBe("history-icon history-icon-trash");
  });
});
