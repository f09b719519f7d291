import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { Toaster } from "sonner";
import { createTranslator } from "../../src/i18n/i18n";
import { defaultSettings } from "../../src/bridge/double/defaultSettings";
import { builtInModel } from "../../src/bridge/double/catalogue";
import { settingsStore } from "../../src/stores/settingsStore";
import { modelStore } from "../../src/stores/modelStore";
import { acceptWord, canPressAdd, cleanWord } from "../../src/main/sections/customWords";
import { parseHistoryLimit } from "../../src/main/sections/historyLimit";
import { acceleratorOptions, pasteMethodOptions, unloadOptions } from "../../src/main/sections/options";
import { AdvancedSection } from "../../src/main/sections/AdvancedSection";
import { AboutSection } from "../../src/main/sections/AboutSection";
import { GeneralSection } from "../../src/main/sections/GeneralSection";
import { DebugSection } from "../../src/main/sections/DebugSection";
import { resetPlatformForTests } from "../../src/main/layout/platform";
import type { AppSettings } from "../../src/bindings";
import type { BridgeDouble } from "../../src/bridge/double/bridgeDouble";
import { installDouble, settle } from "./support";

const fifty = "a".repeat(50);

describe("custom words", () => {
  it.each([
    // text, the word added (null: nothing), Add button usable
    [" Café&", "Café", false],
    ["Café", "Café", true],
    ['<b>"x"</b>', "bx/b", true],
    ["two words", null, false],
    ["", null, false],
    ["   ", null, false],
    ["&<>", null, true],
    [fifty, fifty, true],
    [fifty + "a", null, false],
    ["ção".repeat(16) + "çã", "ção".repeat(16) + "çã", true],
  ])("%j → %j, button %s", (text, word, button) => {
    expect(acceptWord(text)).toBe(word);
    expect(canPressAdd(text)).toBe(button);
  });

  it("cleans only the listed characters", () => {
    expect(cleanWord("  d'Ávila & <co>  ")).toBe("dÁvila  co");
  });
});

describe("history limit entry", () => {
  it.each([
    ["25", 25],
    ["0", 0],
    ["5000", 5000],
    ["12abc", 12],
    ["-1", null],
    ["", null],
    ["abc", null],
  ])("%j → %j", (text, limit) => {
    expect(parseHistoryLimit(text)).toBe(limit);
  });
});

const i18n = createTranslator();
beforeAll(() => i18n.changeLanguage("en"));

describe("option lists", () => {
  const t = i18n.t.bind(i18n);
  it("unload: seven options, the five-second one appended in debug mode", () => {
    expect(unloadOptions(t, false).map((o) => o.value)).toEqual(["never", "immediately", "min2", "min5", "min10", "min15", "hour1"]);
    expect(unloadOptions(t, true).at(-1)).toEqual({ value: "sec5", label: "After 5 seconds (Debug)" });
  });

  it.each([
    ["macos", ["ctrl_v", "direct", "none"], "Clipboard (Cmd+V)"],
    ["windows", ["ctrl_v", "direct", "none", "ctrl_shift_v", "shift_insert"], "Clipboard (Ctrl+V)"],
    ["linux", ["ctrl_v", "direct", "none", "ctrl_shift_v", "shift_insert", "external_script"], "Clipboard (Ctrl+V)"],
  ] as const)("paste methods on %s", (platform, values, first) => {
    const options = pasteMethodOptions(t, platform);
    expect(options.map((o) => o.value)).toEqual(values);
    expect(options[0].label).toBe(first);
  });

  it.each([
    [["cpu", "directml"], ["auto", "cpu", "directml"]],
    [["cpu", "auto", "npu"], ["cpu", "auto", "npu"]],
    [["cpu"], ["auto", "cpu"]],
  ])("accelerators %j → %j", (ort, values) => {
    expect(acceleratorOptions(ort).map((o) => o.value)).toEqual(values);
  });
});

// Drawing a whole section is slow on a loaded machine (CI runs ctest -j).
describe("sections", { timeout: 30_000 }, () => {
  let root: Root | null = null;
  let host: HTMLElement;
  let double: BridgeDouble;

  beforeEach(() => {
    resetPlatformForTests();
    double = installDouble({ platform: "linux" });
    modelStore.setState({ models: [builtInModel()], currentModel: "parakeet-tdt-0.6b-v3" });
  });
  afterEach(async () => {
    if (root) await act(async () => root!.unmount());
    root = null;
    host?.remove();
  });

  async function render(node: ReactNode, settings: Partial<AppSettings> = {}) {
    settingsStore.setState({ settings: { ...defaultSettings("en"), ...settings } as AppSettings, isLoading: false, isUpdating: {} });
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    await act(async () => root!.render(<I18nextProvider i18n={i18n}>{node}</I18nextProvider>));
    await act(() => settle());
  }
  const combo = (name: string) => host.querySelector(`[role=combobox][aria-label="${name}"]`);

  it("a stored sec5 unload timeout without debug mode shows the placeholder", async () => {
    await render(<AdvancedSection />, { model_unload_timeout: "sec5", debug_mode: false });
    expect(combo("Unload Model")!.textContent).toBe("Select an option...");
  });

  it("the unload choice goes to the engine first, and a refusal keeps the old value", async () => {
    await render(<AdvancedSection />, { model_unload_timeout: "min5" });
    double.failNext("set_model_unload_timeout", "engine busy");
    await act(async () => (combo("Unload Model") as HTMLElement).click());
    await act(async () => ([...host.querySelectorAll("[role=option]")].find((o) => o.textContent === "Never") as HTMLElement).click());
    await act(() => settle());
    expect(combo("Unload Model")!.textContent).toBe("After 5 minutes");
    await act(async () => (combo("Unload Model") as HTMLElement).click());
    await act(async () => ([...host.querySelectorAll("[role=option]")].find((o) => o.textContent === "Never") as HTMLElement).click());
    await act(() => settle());
    expect(double.callsOf("set_model_unload_timeout").map((c) => c.args)).toEqual([{ timeout: "never" }, { timeout: "never" }]);
    expect(combo("Unload Model")!.textContent).toBe("Never");
  });

  it("the Experimental group shows only while experimental features are on; the accelerator row needs more than two options", async () => {
    await render(<AdvancedSection />, { experimental_enabled: false });
    expect(combo("Keyboard Implementation")).toBeNull();
    await act(async () => root!.unmount());
    double.setBody("get_available_accelerators", () => ({ ort: ["cpu"] }));
    root = createRoot(host);
    await render(<AdvancedSection />, { experimental_enabled: true });
    expect(combo("Keyboard Implementation")).not.toBeNull();
    expect(combo("ONNX Acceleration")).toBeNull();
  });

  it("a refused keyboard back-end switch shows the native text and reads nothing again", async () => {
    await render(
      <>
        <AdvancedSection />
        <Toaster />
      </>,
      { experimental_enabled: true },
    );
    double.failNext("change_keyboard_implementation_setting", "Failed to start the keyboard hook");
    const reads = double.callsOf("get_app_settings").length;
    await act(async () => (combo("Keyboard Implementation") as HTMLElement).click());
    await act(async () => ([...host.querySelectorAll("[role=option]")].find((o) => o.textContent === "Global Shortcut Service") as HTMLElement).click());
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(document.body.textContent).toContain("Failed to start the keyboard hook");
    expect(double.callsOf("get_app_settings")).toHaveLength(reads);
    expect(combo("Keyboard Implementation")!.textContent).toBe("Native Keys");
  });

  it("an app language with a region matches no option, while the interface stays as it is", async () => {
    await render(<AboutSection />, { app_language: "pt-BR" });
    expect(combo("Application Language")!.textContent).toBe("Select an option...");
  });

  it("a directory that cannot be read shows the error in its box", async () => {
    double.failNext("get_log_dir_path", "no log folder");
    await render(<AboutSection />);
    expect(host.querySelector("[role=alert]")!.textContent).toBe("Error loading directory: no log folder");
    expect(host.textContent).toContain("/data");
  });

  it("the model group is hidden for the built-in model and shown for one with language selection", async () => {
    await render(<GeneralSection />);
    expect(combo("Language")).toBeNull();
    await act(async () =>
      modelStore.setState({ models: [{ ...builtInModel(), supports_language_selection: true, supported_languages: ["pt", "en"] }] }),
    );
    expect(host.textContent).toContain("Parakeet V3 Settings");
    await act(async () => (combo("Language") as HTMLElement).click());
    expect([...host.querySelectorAll("[role=option]")].map((o) => o.textContent)).toEqual(["Auto Detect", "English", "Portuguese"]);
  });

  it("the cancel shortcut row is not on the Linux Debug page but is on Windows; the clamshell row needs a laptop", async () => {
    await render(<DebugSection />);
    expect(host.querySelector("[data-shortcut-id=cancel]")).toBeNull();
    expect(combo("Clamshell Microphone")).toBeNull();
    await act(async () => root!.unmount());
    resetPlatformForTests();
    double = installDouble({ platform: "windows" });
    double.setBody("is_laptop", () => true);
    root = createRoot(host);
    await render(<DebugSection />);
    expect(host.querySelector("[data-shortcut-id=cancel]")).not.toBeNull();
    expect(combo("Clamshell Microphone")).not.toBeNull();
  });
});
