import { useTranslation } from "react-i18next";
import { useSettingsStore } from "../../stores/settingsStore";
import { Dropdown, ResetButton, SettingRow } from "../controls";
import { useSetting, useUpdating } from "./bound";

type DeviceKind = "microphone" | "output" | "clamshell";

const KINDS = {
  microphone: {
    setting: "selected_microphone",
    list: "audioDevices",
    refresh: "refreshAudioDevices",
    titleKey: "settings.sound.microphone.title",
    descriptionKey: "settings.sound.microphone.description",
    loadingKey: "settings.sound.microphone.loading",
    placeholderKey: "settings.sound.microphone.placeholder",
  },
  output: {
    setting: "selected_output_device",
    list: "outputDevices",
    refresh: "refreshOutputDevices",
    titleKey: "settings.sound.outputDevice.title",
    descriptionKey: "settings.sound.outputDevice.description",
    loadingKey: "settings.sound.outputDevice.loading",
    placeholderKey: "settings.sound.outputDevice.placeholder",
  },
  clamshell: {
    setting: "clamshell_microphone",
    list: "audioDevices",
    refresh: "refreshAudioDevices",
    titleKey: "settings.debug.clamshellMicrophone.title",
    descriptionKey: "settings.debug.clamshellMicrophone.description",
    loadingKey: "common.loading",
    placeholderKey: "settings.sound.microphone.placeholder",
  },
} as const;

/** A device drop-down over the store's list, which is read anew on opening. */
export function DeviceSelector({ kind, disabled = false }: { kind: DeviceKind; disabled?: boolean }) {
  const { t } = useTranslation();
  const k = KINDS[kind];
  const devices = useSettingsStore((s) => s[k.list]);
  const loading = useSettingsStore((s) => s.isLoading);
  const refresh = useSettingsStore((s) => s[k.refresh]);
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const resetSetting = useSettingsStore((s) => s.resetSetting);
  const updating = useUpdating(k.setting);
  const stored = useSetting<string>(k.setting, "Default");
  const value = stored === "default" ? "Default" : stored;
  const empty = devices.length === 0;
  const title = t(k.titleKey);
  return (
    <SettingRow title={title} description={t(k.descriptionKey)} disabled={disabled}>
      <Dropdown
        label={title}
        options={devices.map((d) => ({ value: d.name, label: d.name }))}
        value={value}
        placeholder={t(loading || empty ? k.loadingKey : k.placeholderKey)}
        disabled={disabled || updating || loading || empty}
        onRefresh={() => void refresh()}
        onSelect={(name) => void updateSetting(k.setting, name)}
      />
      <ResetButton label={t("common.reset")} disabled={disabled || updating} onClick={() => void resetSetting(k.setting)} />
    </SettingRow>
  );
}
