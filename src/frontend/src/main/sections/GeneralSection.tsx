import { useTranslation } from "react-i18next";
import { useModelStore } from "../../stores/modelStore";
import { SettingRow, SettingsGroup, Slider } from "../controls";
import { ShortcutInput } from "../shortcuts/ShortcutInput";
import { useSettingsStore } from "../../stores/settingsStore";
import { SettingToggle, useSetting } from "./bound";
import { DeviceSelector } from "./DeviceSelector";
import { LanguageSelector } from "./LanguageSelector";

export function GeneralSection() {
  const { t } = useTranslation();
  const model = useModelStore((s) => s.models.find((m) => m.id === s.currentModel));
  const feedback = useSetting<boolean>("audio_feedback", false);
  const volume = useSetting<number>("audio_feedback_volume", 0.5);
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const volumeTitle = t("settings.sound.volume.title");
  return (
    <>
      <SettingsGroup title={t("settings.general.title")}>
        <ShortcutInput shortcutId="transcribe" />
        <SettingToggle setting="push_to_talk" fallback={false} titleKey="settings.general.pushToTalk.label" />
      </SettingsGroup>
      {model && (model.supports_language_selection || model.supports_translation) && (
        <SettingsGroup title={t("settings.modelSettings.title", { model: model.name })}>
          {model.supports_language_selection && <LanguageSelector model={model} />}
          {model.supports_translation && (
            <SettingToggle setting="translate_to_english" fallback={false} titleKey="settings.advanced.translateToEnglish.label" />
          )}
        </SettingsGroup>
      )}
      <SettingsGroup title={t("settings.sound.title")}>
        <DeviceSelector kind="microphone" />
        <SettingToggle setting="mute_while_recording" fallback={false} titleKey="settings.debug.muteWhileRecording.label" />
        <SettingToggle setting="audio_feedback" fallback={false} titleKey="settings.sound.audioFeedback.label" />
        <DeviceSelector kind="output" disabled={!feedback} />
        <SettingRow title={volumeTitle} description={t("settings.sound.volume.description")} disabled={!feedback}>
          <Slider
            label={volumeTitle}
            value={volume}
            min={0}
            max={1}
            step={0.01}
            disabled={!feedback}
            format={(v) => `${Math.round(v * 100)}%`}
            onChange={(v) => void updateSetting("audio_feedback_volume", v)}
          />
        </SettingRow>
      </SettingsGroup>
    </>
  );
}
