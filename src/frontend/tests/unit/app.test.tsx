import { beforeAll, describe, expect, it } from "vitest";
import { createTranslator } from "../../src/i18n/i18n";
import { recordingErrorText } from "../../src/main/layout/notifications";
import { installDebugKey, isDebugKey } from "../../src/main/layout/debugKey";
import { setShortcutCapturing } from "../../src/main/shortcuts/captureState";
import { settingsStore } from "../../src/stores/settingsStore";
import { visibleSections } from "../../src/main/layout/sections";
import { installDouble, settle } from "./support";

const i18n = createTranslator();
beforeAll(() => i18n.changeLanguage("en"));

describe("recording error notifications", () => {
  it.each([
    [{ error_type: "unknown" }, "linux", "Failed to start recording: Unknown error", undefined],
    [{ error_type: "unknown", detail: "device busy" }, "linux", "Failed to start recording: device busy", undefined],
    [{ error_type: "microphone_permission_denied" }, "windows", "Microphone Access Denied", /^Enable microphone access in Settings → Privacy/],
    [{ error_type: "microphone_permission_denied" }, null, "Microphone Access Denied", /^Allow microphone access in your system settings/],
  ] as const)("%j on %s", (payload, platform, title, description) => {
    const text = recordingErrorText(i18n, payload, platform);
    expect(text.title).toBe(title);
    if (description) expect(text.description).toMatch(description);
    else expect(text.description).toBeUndefined();
  });
});

describe("debug key", () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  it.each([
    [{ key: "D", ctrlKey: true, shiftKey: true }, true],
    [{ key: "d", metaKey: true, shiftKey: true }, true],
    [{ key: "d", ctrlKey: true }, false],
    [{ key: "D", shiftKey: true }, false],
    [{ key: "e", ctrlKey: true, shiftKey: true }, false],
  ])("%j → %s", (init, expected) => {
    expect(isDebugKey(key(init))).toBe(expected);
  });

  it("turns debug mode on from an unloaded record, and leaves keys being recorded alone", async () => {
    const double = installDouble();
    settingsStore.setState({ settings: null, isLoading: true });
    const remove = installDebugKey(window);
    try {
      const first = key({ key: "D", ctrlKey: true, shiftKey: true });
      window.dispatchEvent(first);
      await settle();
      expect(first.defaultPrevented).toBe(true);
      expect(double.callsOf("change_debug_mode_setting").map((c) => c.args)).toEqual([{ enabled: true }]);
      setShortcutCapturing(true);
      window.dispatchEvent(key({ key: "D", ctrlKey: true, shiftKey: true }));
      await settle();
      expect(double.callsOf("change_debug_mode_setting")).toHaveLength(1);
    } finally {
      setShortcutCapturing(false);
      remove();
    }
  });
});

describe("navigation", () => {
  it("lists Debug only in debug mode, before About", () => {
    expect(visibleSections(false).map((s) => s.id)).toEqual(["general", "models", "advanced", "history", "about"]);
    expect(visibleSections(true).map((s) => s.id)).toEqual(["general", "models", "advanced", "history", "debug", "about"]);
  });
});
