import { describe, expect, it, vi } from "vitest";
import { createSettingsStore, normalizeSettings, withDefaultDevice } from "../../src/stores/settingsStore";
import { SETTING_COMMANDS } from "../../src/stores/settingCommands";
import { methodName } from "../../src/bridge/binding";
import schema from "../../src/bridge/double/command-schema.json";
import { installDouble, settle } from "./support";

async function loadedStore(settings = {}) {
  const double = installDouble({ settings });
  // Commands not registered yet fail the loads; their texts are not the subject here.
  vi.spyOn(console, "error").mockImplementation(() => {});
  const store = createSettingsStore();
  await store.getState().initialize();
  return { double, store };
}

describe("settings store", () => {
  it("shows a change at once and keeps it when the native side accepts", async () => {
    const { double, store } = await loadedStore({ push_to_talk: false });
    const release = double.hold("change_ptt_setting");
    const update = store.getState().updateSetting("push_to_talk", true);
    await settle();
    expect(store.getState().settings?.push_to_talk).toBe(true);
    expect(store.getState().isUpdatingKey("push_to_talk")).toBe(true);
    release();
    await update;
    expect(store.getState().isUpdatingKey("push_to_talk")).toBe(false);
    expect(double.stored.push_to_talk).toBe(true);
    expect(double.callsOf("change_ptt_setting").map((c) => c.args)).toEqual([{ enabled: true }]);
  });

  it("puts the toggle back when the answer is an error envelope, and only that key", async () => {
    const { double, store } = await loadedStore({ push_to_talk: false, audio_feedback: false });
    vi.spyOn(console, "error").mockImplementation(() => {});
    double.failNext("change_ptt_setting", "Failed to save settings");
    const releaseOther = double.hold("change_audio_feedback_setting");
    const other = store.getState().updateSetting("audio_feedback", true);
    await store.getState().updateSetting("push_to_talk", true);
    expect(store.getState().settings?.push_to_talk).toBe(false);
    expect(store.getState().settings?.audio_feedback).toBe(true);
    releaseOther();
    await other;
    expect(store.getState().settings?.audio_feedback).toBe(true);
    expect(store.getState().isUpdating).toEqual({ push_to_talk: false, audio_feedback: false });
  });

  it("puts the value back when the bridge itself fails", async () => {
    const { double, store } = await loadedStore({ overlay_position: "top" });
    vi.spyOn(console, "error").mockImplementation(() => {});
    double.breakNext("change_overlay_position_setting");
    await store.getState().updateSetting("overlay_position", "none");
    expect(store.getState().settings?.overlay_position).toBe("top");
  });

  it("changes only the page's copy of a setting without a command, with a warning", async () => {
    const { double, store } = await loadedStore();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store.getState().updateSetting("paste_delay_ms", 100);
    expect(store.getState().settings?.paste_delay_ms).toBe(100);
    expect(warn).toHaveBeenCalledWith("No handler for setting: paste_delay_ms");
    await store.getState().refreshSettings();
    expect(store.getState().settings?.paste_delay_ms).toBe(60);
    // Settings with their own screens or store send nothing and warn of nothing.
    warn.mockClear();
    await store.getState().updateSetting("selected_model", "other");
    expect(warn).not.toHaveBeenCalled();
    const settingCommands = new Set(Object.values(SETTING_COMMANDS).map((e) => e.command));
    expect(double.calls.filter((c) => settingCommands.has(c.name))).toEqual([]);
  });

  it("normalises the record on load", () => {
    const loaded = normalizeSettings({
      bindings: {},
      push_to_talk: true,
      audio_feedback: false,
      external_script_path: null,
      selected_microphone: null,
      selected_output_device: "USB Mic",
    });
    expect(loaded.always_on_microphone).toBe(false);
    expect(loaded.selected_microphone).toBe("Default");
    expect(loaded.clamshell_microphone).toBe("Default");
    expect(loaded.selected_output_device).toBe("USB Mic");
  });

  it("drops an answered device named Default or default, keeping its own entry once", () => {
    const devices = withDefaultDevice([
      { index: "0", name: "Default", is_default: true },
      { index: "1", name: "USB Mic", is_default: false },
      { index: "2", name: "default", is_default: false },
    ]);
    expect(devices.map((d) => [d.index, d.name])).toEqual([
      ["default", "Default"],
      ["1", "USB Mic"],
    ]);
  });

  it("keeps the Default entry when the device query fails", async () => {
    const { double, store } = await loadedStore();
    vi.spyOn(console, "error").mockImplementation(() => {});
    double.setBody("get_available_microphones", () => [
      { index: "default", name: "Default", is_default: true },
      { index: "1", name: "USB Mic", is_default: false },
    ]);
    await store.getState().refreshAudioDevices();
    expect(store.getState().audioDevices.map((d) => d.name)).toEqual(["Default", "USB Mic"]);
    double.failNext("get_available_microphones", "No audio host");
    await store.getState().refreshAudioDevices();
    expect(store.getState().audioDevices.map((d) => d.name)).toEqual(["Default"]);
  });

  it("resets a device to the default null: sends default, shows Default", async () => {
    const { double, store } = await loadedStore({ selected_microphone: "USB Mic" });
    await store.getState().resetSetting("selected_microphone");
    expect(double.callsOf("set_selected_microphone").map((c) => c.args)).toEqual([{ deviceName: "default" }]);
    expect(store.getState().settings?.selected_microphone).toBe("Default");
    expect(double.stored.selected_microphone).toBeNull();
  });

  it("takes a refused binding change for a failure and shows the old binding", async () => {
    const { double, store } = await loadedStore();
    double.setBody("change_binding", () => ({ success: false, binding: null, error: "" }));
    await expect(store.getState().updateBinding("transcribe", "ctrl+alt+x")).rejects.toThrow("Failed to update binding");
    expect(store.getState().settings?.bindings.transcribe?.current_binding).toBe("ctrl+space");
    expect(store.getState().isUpdatingKey("binding_transcribe")).toBe(false);
  });

  it("refreshes the settings on every model state change", async () => {
    const { double, store } = await loadedStore();
    double.stored.selected_model = "another";
    await double.emit("model-state-changed", { event_type: "loaded" });
    await settle();
    expect(store.getState().settings?.selected_model).toBe("another");
  });

  it("maps 36 settings, each to a registered command with that one argument key", () => {
    expect(Object.keys(SETTING_COMMANDS)).toHaveLength(36);
    for (const [key, { command, arg }] of Object.entries(SETTING_COMMANDS)) {
      const described = schema.commands.find((c) => c.name === command);
      expect(described?.arguments.map((a) => a.key), key).toEqual([arg]);
      expect(methodName(command)).toMatch(/^[a-z][A-Za-z0-9]*$/);
    }
  });
});
