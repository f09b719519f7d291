import { describe, expect, it } from "vitest";
import { ask, osLocale, osPlatform, readRecording } from "../../src/bridge/framework";
import { installDouble } from "./support";

describe("framework services", () => {
  it("read a recording's bytes by its name or its path in the recordings folder", async () => {
    const double = installDouble();
    const wav = Uint8Array.from([0x52, 0x49, 0x46, 0x46, 0x00, 0xff, 0x80]);
    double.recordings.set("murmel-1700000000.wav", wav);
    expect(await readRecording("murmel-1700000000.wav")).toEqual(wav);
    expect(await readRecording("/recordings/murmel-1700000000.wav")).toEqual(wav);
  });

  it.each(["..", "%2e%2e", "a/b", "a\\b", "/etc/passwd", "/recordings/../history.db", ""])("refuse to read %j", async (path) => {
    const double = installDouble();
    double.recordings.set("history.db", new Uint8Array([1]));
    await expect(readRecording(path)).rejects.toBe("Only recordings can be read");
  });

  it("answer the platform, the locale and the dialog answers the double is given", async () => {
    const double = installDouble({ platform: "windows", locale: null });
    double.dialogAnswers.push(true);
    expect(await osPlatform()).toBe("windows");
    expect(await osLocale()).toBeNull();
    expect(await ask({ message: "Delete?", title: "Delete Model", kind: "warning" })).toBe(true);
    expect(await ask({ message: "Again?" })).toBe(false);
    expect(double.dialogs.map((d) => d.args.title)).toEqual(["Delete Model", undefined]);
  });

  it("reject every call when the page runs without a bridge", async () => {
    await expect(osPlatform()).rejects.toThrow("page API is missing");
  });
});
