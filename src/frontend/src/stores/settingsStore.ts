import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import { listen } from "../bridge/page-api";
import { commands } from "../bindings";
import { binding, methodName } from "../bridge/binding";
import { deviceArgument, SETTING_COMMANDS, SETTINGS_WITHOUT_COMMAND } from "./settingCommands";
import type { AppSettings, AudioDevice, CustomSounds, Result } from "./wire";

export const DEFAULT_DEVICE: AudioDevice = { index: "default", name: "Default", is_default: true };

export interface SettingsState {
  settings: AppSettings | null;
  defaultSettings: AppSettings | null;
  isLoading: boolean;
  isUpdating: Record<string, boolean>;
  audioDevices: AudioDevice[];
  outputDevices: AudioDevice[];
  customSounds: CustomSounds;

  initialize(): Promise<void>;
  refreshSettings(): Promise<void>;
  refreshAudioDevices(): Promise<void>;
  refreshOutputDevices(): Promise<void>;
  playTestSound(kind: "start" | "stop"): Promise<void>;
  checkCustomSounds(): Promise<void>;
  loadDefaultSettings(): Promise<void>;
  updateSetting(key: string, value: unknown): Promise<void>;
  resetSetting(key: string): Promise<void>;
  updateBinding(id: string, bindingText: string): Promise<void>;
  resetBinding(id: string): Promise<void>;
  getSetting(key: string): unknown;
  isUpdatingKey(key: string): boolean;
}

const DEVICE_SETTINGS = ["selected_microphone", "clamshell_microphone", "selected_output_device"] as const;

/** Missing fields get the values the controls expect. */
export function normalizeSettings(settings: AppSettings): AppSettings {
  const out = { ...settings };
  if (out.always_on_microphone === undefined || out.always_on_microphone === null) out.always_on_microphone = false;
  for (const key of DEVICE_SETTINGS) {
    if (out[key] === undefined || out[key] === null) out[key] = "Default";
  }
  return out;
}

/** The page's own "Default" entry, then every answered device not named so. */
export function withDefaultDevice(devices: AudioDevice[]): AudioDevice[] {
  return [DEFAULT_DEVICE, ...devices.filter((d) => d.name !== "Default" && d.name !== "default")];
}

/** The data of a fallible binding's answer; an "error" envelope becomes an exception too. */
async function data<T>(answer: Promise<Result<T, string>>): Promise<T> {
  const settled = await answer;
  if (settled.status === "error") throw settled.error;
  return settled.data;
}

/** Runs a fallible binding named in a table. */
async function call<T>(method: string, ...args: unknown[]): Promise<T> {
  const answer = await binding<Result<T, string>>(method)(...args);
  if (answer.status === "error") throw answer.error;
  return answer.data;
}

export function createSettingsStore(): StoreApi<SettingsState> {
  let subscribed = false;
  const setFlag = (key: string, on: boolean) =>
    store.setState((s) => ({ isUpdating: { ...s.isUpdating, [key]: on } }));
  const setField = (key: string, value: unknown) =>
    store.setState((s) => (s.settings ? { settings: { ...s.settings, [key]: value } as AppSettings } : {}));

  const store = createStore<SettingsState>()((set, get) => ({
    settings: null,
    defaultSettings: null,
    isLoading: true,
    isUpdating: {},
    audioDevices: [DEFAULT_DEVICE],
    outputDevices: [DEFAULT_DEVICE],
    customSounds: { start: false, stop: false },

    async initialize() {
      await Promise.allSettled([get().loadDefaultSettings(), get().refreshSettings(), get().checkCustomSounds()]);
      if (subscribed) return;
      subscribed = true;
      try {
        await listen("model-state-changed", () => void get().refreshSettings());
      } catch (e) {
        subscribed = false;
        console.error("Failed to listen for model state changes:", e);
      }
    },

    async refreshSettings() {
      try {
        const settings = await data(commands.getAppSettings());
        set({ settings: normalizeSettings(settings) });
      } catch (e) {
        console.error("Failed to load settings:", e);
      } finally {
        set({ isLoading: false });
      }
    },

    async refreshAudioDevices() {
      try {
        set({ audioDevices: withDefaultDevice(await data(commands.getAvailableMicrophones())) });
      } catch (e) {
        console.error("Failed to load audio devices:", e);
        set({ audioDevices: [DEFAULT_DEVICE] });
      }
    },

    async refreshOutputDevices() {
      try {
        set({ outputDevices: withDefaultDevice(await data(commands.getAvailableOutputDevices())) });
      } catch (e) {
        console.error("Failed to load output devices:", e);
        set({ outputDevices: [DEFAULT_DEVICE] });
      }
    },

    async playTestSound(kind) {
      try {
        await commands.playTestSound(kind);
      } catch (e) {
        console.error(`Failed to play ${kind} sound:`, e);
      }
    },

    async checkCustomSounds() {
      try {
        set({ customSounds: await commands.checkCustomSounds() });
      } catch (e) {
        console.error("Failed to check custom sounds:", e);
      }
    },

    async loadDefaultSettings() {
      try {
        set({ defaultSettings: await data(commands.getDefaultSettings()) });
      } catch (e) {
        console.error("Failed to load default settings:", e);
      }
    },

    async updateSetting(key, value) {
      const loaded = get().settings;
      const previous = loaded ? (loaded as Record<string, unknown>)[key] : undefined;
      const entry = SETTING_COMMANDS[key];
      setFlag(key, true);
      // A device set back to null is the "Default" entry on screen.
      setField(key, entry?.device && (value === null || value === undefined) ? "Default" : value);
      try {
        if (!entry) {
          if (!SETTINGS_WITHOUT_COMMAND.has(key)) console.warn(`No handler for setting: ${key}`);
          return;
        }
        await call<null>(methodName(entry.command), entry.device ? deviceArgument(value) : value);
      } catch (e) {
        // Only this key goes back: other changes may have landed meanwhile.
        if (loaded) setField(key, previous);
        console.error(`Failed to update setting ${key}:`, e);
      } finally {
        setFlag(key, false);
      }
    },

    async resetSetting(key) {
      const defaults = get().defaultSettings as Record<string, unknown> | null;
      if (!defaults || !(key in defaults)) return;
      await get().updateSetting(key, defaults[key]);
    },

    async updateBinding(id, bindingText) {
      const flag = `binding_${id}`;
      setFlag(flag, true);
      const previous = get().settings?.bindings?.[id]?.current_binding;
      const setCurrent = (text: string) =>
        store.setState((s) => {
          const existing = s.settings?.bindings?.[id];
          if (!s.settings || !existing) return {};
          return {
            settings: { ...s.settings, bindings: { ...s.settings.bindings, [id]: { ...existing, current_binding: text } } },
          };
        });
      setCurrent(bindingText);
      try {
        let failure: string | null = null;
        try {
          const answer = await commands.changeBinding(id, bindingText);
          if (answer.status === "error") failure = answer.error;
          else if (!answer.data.success) failure = answer.data.error || "Failed to update binding";
        } catch (e) {
          failure = e instanceof Error ? e.message : String(e);
        }
        if (failure !== null) {
          if (previous !== undefined) setCurrent(previous);
          throw new Error(failure);
        }
      } finally {
        setFlag(flag, false);
      }
    },

    async resetBinding(id) {
      const flag = `binding_${id}`;
      setFlag(flag, true);
      try {
        await data(commands.resetBinding(id));
        await get().refreshSettings();
      } catch (e) {
        console.error(`Failed to reset binding ${id}:`, e);
      } finally {
        setFlag(flag, false);
      }
    },

    getSetting(key) {
      const settings = get().settings as Record<string, unknown> | null;
      return settings ? settings[key] : undefined;
    },

    isUpdatingKey(key) {
      return get().isUpdating[key] ?? false;
    },
  }));
  return store;
}

export const settingsStore = createSettingsStore();

export function useSettingsStore<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}
