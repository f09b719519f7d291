// Rows bound to one setting of the settings store.
import { useTranslation } from "react-i18next";
import { useSettingsStore } from "../../stores/settingsStore";
import { Dropdown, SettingRow, Slider, ToggleSwitch, type DropdownOption } from "../controls";

/** The setting's value, or the fallback while the record is not loaded or lacks it. */
export function useSetting<T>(key: string, fallback: T): T {
  return useSettingsStore((s) => {
    const value = (s.settings as Record<string, unknown> | null)?.[key];
    return value === undefined || value === null ? fallback : (value as T);
  });
}

export function useUpdating(key: string): boolean {
  return useSettingsStore((s) => s.isUpdating[key] ?? false);
}


interface Texts {
  titleKey: string;
  descriptionKey?: string;
  tooltipBelow?: boolean;
  disabled?: boolean;
}

function describe(t: (k: string) => string, descriptionKey: string | undefined, titleKey: string) {
  return t(descriptionKey ?? titleKey.replace(/\.(label|title)$/, ".description"));
}

export function SettingToggle({ setting, fallback, titleKey, descriptionKey, tooltipBelow, disabled }: Texts & { setting: string; fallback: boolean }) {
  const { t } = useTranslation();
  const value = useSetting<boolean>(setting, fallback);
  const updating = useUpdating(setting);
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const title = t(titleKey);
  return (
    <SettingRow title={title} description={describe(t, descriptionKey, titleKey)} tooltipBelow={tooltipBelow} disabled={disabled}>
      <ToggleSwitch label={title} checked={value} isUpdating={updating} disabled={disabled} onChange={(v) => void updateSetting(setting, v)} />
    </SettingRow>
  );
}

export function SettingDropdown({
  setting,
  fallback,
  titleKey,
  descriptionKey,
  tooltipBelow,
  disabled,
  options,
  placeholder,
}: Texts & { setting: string; fallback: string; options: DropdownOption[]; placeholder?: string }) {
  const { t } = useTranslation();
  const value = useSetting<string>(setting, fallback);
  const updating = useUpdating(setting);
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const title = t(titleKey);
  return (
    <SettingRow title={title} description={describe(t, descriptionKey, titleKey)} tooltipBelow={tooltipBelow} disabled={disabled}>
      <Dropdown
        label={title}
        options={options}
        value={value}
        placeholder={placeholder}
        disabled={disabled || updating}
        onSelect={(v) => void updateSetting(setting, v)}
      />
    </SettingRow>
  );
}

export function SettingSlider({
  setting,
  fallback,
  titleKey,
  descriptionKey,
  disabled,
  min,
  max,
  step,
  format,
}: Texts & { setting: string; fallback: number; min: number; max: number; step?: number; format?: (v: number) => string }) {
  const { t } = useTranslation();
  const value = useSetting<number>(setting, fallback);
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const title = t(titleKey);
  return (
    <SettingRow title={title} description={describe(t, descriptionKey, titleKey)} disabled={disabled}>
      <Slider label={title} value={value} min={min} max={max} step={step} format={format} disabled={disabled} onChange={(v) => void updateSetting(setting, v)} />
    </SettingRow>
  );
}
