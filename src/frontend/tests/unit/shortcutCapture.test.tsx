import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { toast } from "sonner";
import { createTranslator } from "../../src/i18n/i18n";
import { settingsStore } from "../../src/stores/settingsStore";
import { ShortcutInput } from "../../src/main/shortcuts/ShortcutInput";
import { installDebugKey } from "../../src/main/layout/debugKey";
import { installDouble, settle } from "./support";

let root: Root | null = null;
afterEach(async () => {
  if (root) await act(async () => root!.unmount());
  root = null;
  document.body.innerHTML = "";
});

// The framework back-end unless a test asks for the keyboard hook.
async function mount(shortcutId: string, settings = {}) {
  const double = installDouble({ settings: { keyboard_implementation: "framework", ...settings } });
  double.setBody("start_tobrin_keys_recording", () => null);
  double.setBody("stop_tobrin_keys_recording", () => null);
  settingsStore.setState({ settings: null, isLoading: true });
  await settingsStore.getState().refreshSettings();
  const i18n = createTranslator(undefined, true);
  await i18n.changeLanguage("en");
  const host = document.createElement("div");
  const outside = document.createElement("p");
  document.body.append(host, outside);
  root = createRoot(host);
  await act(async () =>
    root!.render(
      <I18nextProvider i18n={i18n}>
        <ShortcutInput shortcutId={shortcutId} />
      </I18nextProvider>,
    ),
  );
  const box = () => host.querySelector<HTMLButtonElement>(`[data-shortcut-id="${shortcutId}"]`)!;
  return { double, host, box, outside };
}

const key = (type: "keydown" | "keyup", code: string, init: KeyboardEventInit = {}) =>
  act(async () => {
    document.body.dispatchEvent(new KeyboardEvent(type, { code, bubbles: true, cancelable: true, ...init }));
    await settle();
  });
const press = async (...codes: string[]) => {
  for (const c of codes) await key("keydown", c);
};
const release = async (...codes: string[]) => {
  for (const c of codes) await key("keyup", c);
};
const click = (el: HTMLElement) =>
  act(async () => {
    el.click();
    await settle();
  });

describe("page capture", () => {
  it("suspends the binding, shows the keys and stores ctrl+shift+d without toggling debug mode", async () => {
    const { double, box } = await mount("transcribe");
    const removeDebugKey = installDebugKey();
    try {
      expect(box().textContent).toBe("Ctrl + Space");
      await click(box());
      expect(double.callsOf("suspend_binding").map((c) => c.args)).toEqual([{ id: "transcribe" }]);
      expect(box().textContent).toBe("Press keys...");
      await press("ControlLeft", "ShiftLeft");
      await key("keydown", "KeyD", { key: "D", ctrlKey: true, shiftKey: true });
      expect(box().textContent).toBe("Ctrl + Shift + D");
      await release("ShiftLeft", "KeyD");
      expect(double.callsOf("change_binding")).toEqual([]);
      await release("ControlLeft");
      expect(double.callsOf("change_binding").map((c) => c.args)).toEqual([{ id: "transcribe", binding: "ctrl+shift+d" }]);
      expect(double.callsOf("change_debug_mode_setting")).toEqual([]);
      expect(box().textContent).toBe("Ctrl + Shift + D");
      // Once the capture is over, the debug key works again.
      await key("keydown", "KeyD", { key: "D", ctrlKey: true, shiftKey: true });
      expect(double.callsOf("change_debug_mode_setting").length).toBe(1);
    } finally {
      removeDebugKey();
    }
  });

  it.each([
    [["KeyD", "ControlLeft"], "ctrl+d"],
    [["MetaLeft"], "super"],
    [["ShiftRight", "Space"], "shift+space"],
  ])("%o stores %s", async (codes, text) => {
    const { double, box } = await mount("transcribe");
    await click(box());
    await press(...codes);
    await release(...codes);
    expect(double.callsOf("change_binding").map((c) => c.args)).toEqual([{ id: "transcribe", binding: text }]);
  });

  it("adds a repeating key once", async () => {
    const { double, box } = await mount("transcribe");
    await click(box());
    await press("AltLeft");
    await key("keydown", "AltLeft", { repeat: true });
    await press("KeyK");
    await key("keydown", "KeyK", { repeat: true });
    await release("KeyK", "AltLeft");
    expect(double.callsOf("change_binding").map((c) => c.args)).toEqual([{ id: "transcribe", binding: "alt+k" }]);
  });

  it("cancels on Escape by storing the previous text again, so Escape itself is never recorded", async () => {
    const { double, box } = await mount("cancel");
    expect(box().textContent).toBe("Escape");
    await click(box());
    await press("Escape");
    expect(double.callsOf("change_binding").map((c) => c.args)).toEqual([{ id: "cancel", binding: "escape" }]);
    expect(box().textContent).toBe("Escape");
    expect(box().getAttribute("aria-pressed")).toBe("false");
  });

  it("cancels on a click outside; without a previous text it resumes the binding instead", async () => {
    const { double, box, outside } = await mount("transcribe", {
      bindings: { transcribe: { id: "transcribe", name: "Transcribe", description: "", default_binding: "ctrl+space", current_binding: "" } },
    });
    await click(box());
    await press("KeyQ");
    await click(outside);
    expect(double.callsOf("resume_binding").map((c) => c.args)).toEqual([{ id: "transcribe" }]);
    expect(double.callsOf("change_binding")).toEqual([]);
    await release("KeyQ");
    expect(double.callsOf("change_binding")).toEqual([]);
  });

  it("tells a refused change and stores the previous text again", async () => {
    const { double, box } = await mount("transcribe");
    const errors = vi.spyOn(toast, "error");
    vi.spyOn(console, "error").mockImplementation(() => {});
    double.setBody("change_binding", ([, text], d) => {
      if (text === "ctrl+shift+x") return { success: false, binding: null, error: "Failed to register shortcut: taken by another program" };
      const bindings = d.stored.bindings as Record<string, { current_binding: string }>;
      bindings.transcribe = { ...bindings.transcribe, current_binding: String(text) };
      return { success: true, binding: bindings.transcribe, error: null };
    });
    await click(box());
    await press("ControlLeft", "ShiftLeft", "KeyX");
    await release("KeyX", "ShiftLeft", "ControlLeft");
    expect(double.callsOf("change_binding").map((c) => (c.args as { binding: string }).binding)).toEqual(["ctrl+shift+x", "ctrl+space"]);
    expect(errors.mock.calls.map((c) => c[0])).toEqual(["Failed to set shortcut: Error: Failed to register shortcut: taken by another program"]);
    expect(box().textContent).toBe("Ctrl + Space");
  });
});

describe("native capture", () => {
  const hook = { keyboard_implementation: "tobrin_keys" as const };
  const event = (d: ReturnType<typeof installDouble>, is_key_down: boolean, hotkey_string: string) =>
    act(async () => {
      await d.emit("tobrin-keys-event", { modifiers: [], key: "", is_key_down, hotkey_string });
      await settle();
    });

  it("shows the hook's combination and stores it on the key-up", async () => {
    const { double, box } = await mount("transcribe", hook);
    await click(box());
    expect(double.callsOf("start_tobrin_keys_recording").map((c) => c.args)).toEqual([{ bindingId: "transcribe" }]);
    expect(double.callsOf("suspend_binding")).toEqual([]);
    expect(double.listenerCount("tobrin-keys-event")).toBe(1);
    // A key-up before any combination does nothing.
    await event(double, false, "");
    await event(double, true, "");
    expect(box().textContent).toBe("Press keys...");
    await event(double, true, "ctrl+alt_left+k");
    expect(box().textContent).toBe("Ctrl + Left Alt + K");
    await event(double, false, "");
    expect(double.callsOf("change_binding").map((c) => c.args)).toEqual([{ id: "transcribe", binding: "ctrl+alt_left+k" }]);
    expect(double.callsOf("stop_tobrin_keys_recording").length).toBe(1);
    expect(double.listenerCount("tobrin-keys-event")).toBe(0);
  });

  it("shows the failure of starting and starts no capture", async () => {
    const { double, box } = await mount("transcribe", hook);
    const errors = vi.spyOn(toast, "error");
    double.failNext("start_tobrin_keys_recording", "Keyboard hook is not running");
    await click(box());
    expect(errors.mock.calls.map((c) => c[0])).toEqual(["Failed to set shortcut: Keyboard hook is not running"]);
    expect(box().getAttribute("aria-pressed")).toBe("false");
    expect(double.listenerCount("tobrin-keys-event")).toBe(0);
  });

  it("cancels on Escape with the previous text, and stops the hook when the row goes away", async () => {
    const { double, box } = await mount("transcribe", hook);
    await click(box());
    await event(double, true, "ctrl+j");
    await key("keydown", "Escape", { key: "Escape" });
    expect(double.callsOf("stop_tobrin_keys_recording").length).toBe(1);
    expect(double.callsOf("change_binding").map((c) => c.args)).toEqual([{ id: "transcribe", binding: "ctrl+space" }]);
    expect(double.listenerCount("tobrin-keys-event")).toBe(0);

    await click(box());
    expect(double.listenerCount("tobrin-keys-event")).toBe(1);
    await act(async () => root!.unmount());
    root = null;
    await settle();
    expect(double.callsOf("stop_tobrin_keys_recording").length).toBe(2);
    expect(double.listenerCount("tobrin-keys-event")).toBe(0);
  });
});
