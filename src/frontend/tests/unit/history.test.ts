import { describe, expect, it } from "vitest";
import { dateText, fillPercent, timeText } from "../../src/main/history/format";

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
