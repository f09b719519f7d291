// The Advanced section's rows that do more than change one setting.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { commands, FRAMEWORK_KEYBOARD_IMPLEMENTATION, type ModelUnloadTimeout } from "../../bindings";
import { settingsStore, useSettingsStore } from "../../stores/settingsStore";
import { Dropdown, SettingRow } from "../controls";
import { usePlatform } from "../layout/platform";
import { SettingDropdown, useSetting, useUpdating } from "./bound";
import { acceleratorOptions, autoSubmitOptions, autoSubmitValue, pasteMethodOptions, retentionOptions, typingToolOptions, unloadOptions } from "./options";

/** The unload timeout goes to the engine first; the page's copy follows its answer. */
export function ModelUnloadRow() {
  const { t } = useTranslation();
  const debugMode = useSetting<boolean>("debug_mode", false);
  const value = useSetting<string>("model_unload_timeout", "never");
  const title = t("settings.advanced.modelUnload.title");
  const choose = async (timeout: string) => {
    try {
      await commands.setModelUnloadTimeout(timeout as ModelUnloadTimeout);
    } catch (e) {
      console.error("Failed to set the model unload timeout:", e);
      return;
    }
    await settingsStore.getState().updateSetting("model_unload_timeout", timeout);
  };
  return (
    <SettingRow title={title} description={t("settings.advanced.modelUnload.description")}>
      <Dropdown label={title} options={unloadOptions(t, debugMode)} value={value} onSelect={(v) => void choose(v)} />
    </SettingRow>
  );
}

/** Paste method; with the external program, the program's path below it. */
export function PasteMethodRow() {
  const { t } = useTranslation();
  const platform = usePlatform();
  const method = useSetting<string>("paste_method", "ctrl_v");
  const path = useSetting<string>("external_script_path", "");
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const placeholder = t("settings.advanced.pasteMethod.externalScriptPlaceholder");
  return (
    <>
      <SettingDropdown
        setting="paste_method"
        fallback="ctrl_v"
        titleKey="settings.advanced.pasteMethod.title"
        tooltipBelow
        options={pasteMethodOptions(t, platform)}
      />
      {method === "external_script" && (
        <div className="px-4 pb-3">
          <input
            type="text"
            value={path}
            placeholder={placeholder}
            aria-label={placeholder}
            onChange={(e) => void updateSetting("external_script_path", e.target.value)}
            className="w-full rounded-md border border-mid-gray/30 bg-transparent px-2 py-1 font-mono text-sm outline-none focus:border-primary"
          />
        </div>
      )}
    </>
  );
}

/** Linux only, while pasting by typing: the tools the native side offers. */
export function TypingToolRow() {
  const { t } = useTranslation();
  const platform = usePlatform();
  const method = useSetting<string>("paste_method", "ctrl_v");
  const [tools, setTools] = useState<string[]>(["auto"]);
  const shown = platform === "linux" && method === "direct";
  useEffect(() => {
    if (!shown) return;
    let stale = false;
    commands.getAvailableTypingTools().then(
      (answer) => !stale && setTools(answer.length > 0 ? answer : ["auto"]),
      (e) => {
        console.error("Failed to read the typing tools:", e);
        if (!stale) setTools(["auto"]);
      },
    );
    return () => {
      stale = true;
    };
  }, [shown]);
  if (!shown) return null;
  return (
    <SettingDropdown setting="typing_tool" fallback="auto" titleKey="settings.advanced.typingTool.title" tooltipBelow options={typingToolOptions(t, tools)} />
  );
}

/** One choice for two settings: "off" clears the flag and keeps the key. */
export function AutoSubmitRow() {
  const { t } = useTranslation();
  const platform = usePlatform();
  const enabled = useSetting<boolean>("auto_submit", false);
  const key = useSetting<string>("auto_submit_key", "enter");
  const flagBusy = useUpdating("auto_submit");
  const keyBusy = useUpdating("auto_submit_key");
  const busy = flagBusy || keyBusy;
  const title = t("settings.advanced.autoSubmit.title");
  const choose = async (value: string) => {
    const store = settingsStore.getState();
    if (value === "off") {
      await store.updateSetting("auto_submit", false);
      return;
    }
    const wasOn = store.settings?.auto_submit === true;
    await store.updateSetting("auto_submit_key", value);
    if (!wasOn) await settingsStore.getState().updateSetting("auto_submit", true);
  };
  return (
    <SettingRow title={title} description={t("settings.advanced.autoSubmit.description")}>
      <Dropdown label={title} options={autoSubmitOptions(t, platform)} value={autoSubmitValue(enabled, key)} disabled={busy} onSelect={(v) => void choose(v)} />
    </SettingRow>
  );
}

export function RetentionRow() {
  const { t } = useTranslation();
  const limit = useSetting<number>("history_limit", 5);
  return (
    <SettingDropdown
      setting="recording_retention_period"
      fallback="never"
      titleKey="settings.debug.recordingRetention.title"
      options={retentionOptions(t, limit)}
      placeholder={t("settings.debug.recordingRetention.placeholder")}
    />
  );
}

/**
 * Switching the keyboard back-end may reset bindings the other back-end
 * cannot hold; the settings are read again so both shortcut rows show it.
 */
export function KeyboardImplementationRow() {
  const { t } = useTranslation();
  const value = useSetting<string>("keyboard_implementation", FRAMEWORK_KEYBOARD_IMPLEMENTATION);
  const [busy, setBusy] = useState(false);
  const title = t("settings.debug.keyboardImplementation.title");
  const options = [
    { value: FRAMEWORK_KEYBOARD_IMPLEMENTATION, label: t("settings.debug.keyboardImplementation.options.framework") },
    { value: "tobrin_keys", label: t("settings.debug.keyboardImplementation.options.tobrinKeys") },
  ];
  const choose = async (implementation: string) => {
    if (implementation === value) return;
    setBusy(true);
    try {
      const answer = await commands.changeKeyboardImplementationSetting(implementation);
      if (answer.status === "error") {
        toast.error(answer.error);
        return;
      }
      if (answer.data.reset_bindings.length > 0) toast.warning(t("settings.debug.keyboardImplementation.bindingsReset"));
      await settingsStore.getState().refreshSettings();
    } catch (e) {
      toast.error(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingRow title={title} description={t("settings.debug.keyboardImplementation.description")}>
      <Dropdown label={title} options={options} value={value} disabled={busy} onSelect={(v) => void choose(v)} />
    </SettingRow>
  );
}

/** Shown only when there is a real choice: more than two options. */
export function AcceleratorRow() {
  const [ort, setOrt] = useState<string[] | null>(null);
  useEffect(() => {
    let stale = false;
    commands.getAvailableAccelerators().then(
      (answer) => !stale && setOrt(answer.ort),
      (e) => console.error("Failed to read the accelerators:", e),
    );
    return () => {
      stale = true;
    };
  }, []);
  if (ort === null) return null;
  const options = acceleratorOptions(ort);
  if (options.length <= 2) return null;
  return <SettingDropdown setting="ort_accelerator" fallback="auto" titleKey="settings.advanced.acceleration.ort.title" options={options} />;
}
