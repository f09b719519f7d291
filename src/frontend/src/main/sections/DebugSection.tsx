import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Play } from "lucide-react";
import { commands } from "../../bindings";
import { settingsStore, useSettingsStore } from "../../stores/settingsStore";
import { Dropdown, SettingRow, SettingsGroup, Slider } from "../controls";
import { usePlatform } from "../layout/platform";
import { ShortcutInput } from "../shortcuts/ShortcutInput";
import { SettingSlider, SettingToggle, useSetting, useUpdating } from "./bound";
import { DeviceSelector } from "./DeviceSelector";
import { LOG_LEVEL_OPTIONS, soundThemeOptions } from "./options";

const ms = (v: number) => `${v}ms`;

function LogLevelRow() {
  const { t } = useTranslation();
  const loaded = useSettingsStore((s) => s.settings !== null);
  const value = useSetting<string>("log_level", "debug");
  const updating = useUpdating("log_level");
  const title = t("settings.debug.logLevel.title");
  return (
    <SettingRow title={title} description={t("settings.debug.logLevel.description")}>
      <Dropdown
        label={title}
        options={LOG_LEVEL_OPTIONS}
        value={value}
        disabled={!loaded || updating}
        onSelect={(level) => {
          if (level !== value) void settingsStore.getState().updateSetting("log_level", level);
        }}
      />
    </SettingRow>
  );
}

function SoundThemeRow() {
  const { t } = useTranslation();
  const custom = useSettingsStore((s) => s.customSounds.start && s.customSounds.stop);
  const value = useSetting<string>("sound_theme", "marimba");
  const updating = useUpdating("sound_theme");
  const title = t("settings.debug.soundTheme.label");
  const preview = t("settings.debug.soundTheme.preview");
  const play = async () => {
    const store = settingsStore.getState();
    await store.playTestSound("start");
    await store.playTestSound("stop");
  };
  return (
    <SettingRow title={title} description={t("settings.debug.soundTheme.description")}>
      <Dropdown
        label={title}
        options={soundThemeOptions(custom)}
        value={value}
        disabled={updating}
        onSelect={(v) => void settingsStore.getState().updateSetting("sound_theme", v)}
      />
      <button
        type="button"
        aria-label={preview}
        title={preview}
        onClick={() => void play()}
        className="inline-flex h-7 w-7 cursor-pointer items-center justify-center rounded-full text-mid-gray hover:bg-mid-gray/15 hover:text-primary"
      >
        <Play size={14} aria-hidden />
      </button>
    </SettingRow>
  );
}

/**
 * No command stores the paste delay, so the slider shows the stored value
 * and cannot be moved: a slider that moved would claim a change that the
 * next reload takes back.
 */
function PasteDelayRow() {
  const { t } = useTranslation();
  const value = useSetting<number>("paste_delay_ms", 60);
  const title = t("settings.debug.pasteDelay.title");
  return (
    <SettingRow title={title} description={t("settings.debug.pasteDelay.description")}>
      <Slider label={title} value={value} min={10} max={200} step={10} format={ms} />
    </SettingRow>
  );
}

/** Only on a laptop, which the native side tells. */
function ClamshellRow() {
  const [laptop, setLaptop] = useState(false);
  useEffect(() => {
    let stale = false;
    commands.isLaptop().then(
      (answer) => !stale && setLaptop(answer.status === "ok" && answer.data === true),
      (e) => console.error("Failed to ask whether this is a laptop:", e),
    );
    return () => {
      stale = true;
    };
  }, []);
  return laptop ? <DeviceSelector kind="clamshell" /> : null;
}

export function DebugSection() {
  const { t } = useTranslation();
  const platform = usePlatform();
  const pushToTalk = useSetting<boolean>("push_to_talk", false);
  return (
    <SettingsGroup title={t("settings.debug.title")}>
      <LogLevelRow />
      <SettingToggle setting="update_checks_enabled" fallback={true} titleKey="settings.debug.updateChecks.label" />
      <SoundThemeRow />
      <SettingSlider setting="word_correction_threshold" fallback={0.18} titleKey="settings.debug.wordCorrectionThreshold.title" min={0} max={1} step={0.01} />
      <PasteDelayRow />
      <SettingSlider setting="extra_recording_buffer_ms" fallback={0} titleKey="settings.debug.recordingBuffer.title" min={0} max={1500} step={50} format={ms} />
      <SettingToggle setting="always_on_microphone" fallback={false} titleKey="settings.debug.alwaysOnMicrophone.label" />
      <ClamshellRow />
      {platform !== null && platform !== "linux" && <ShortcutInput shortcutId="cancel" disabled={pushToTalk} />}
    </SettingsGroup>
  );
}
