import { useTranslation } from "react-i18next";
import { SettingsGroup } from "../controls";
import { SettingDropdown, SettingToggle, useSetting } from "./bound";
import { CustomWords } from "./CustomWords";
import { HistoryLimit } from "./HistoryLimit";
import { AcceleratorRow, AutoSubmitRow, KeyboardImplementationRow, ModelUnloadRow, PasteMethodRow, RetentionRow, TypingToolRow } from "./advancedRows";

export function AdvancedSection() {
  const { t } = useTranslation();
  const experimental = useSetting<boolean>("experimental_enabled", false);
  const overlay = ["none", "bottom", "top"].map((v) => ({ value: v, label: t(`settings.advanced.overlay.options.${v}`) }));
  const clipboard = [
    { value: "dont_modify", label: t("settings.advanced.clipboardHandling.options.dontModify") },
    { value: "copy_to_clipboard", label: t("settings.advanced.clipboardHandling.options.copyToClipboard") },
  ];
  return (
    <>
      <SettingsGroup title={t("settings.advanced.groups.app")}>
        <SettingToggle setting="start_hidden" fallback={false} titleKey="settings.advanced.startHidden.label" tooltipBelow />
        <SettingToggle setting="autostart_enabled" fallback={false} titleKey="settings.advanced.autostart.label" />
        <SettingToggle setting="show_tray_icon" fallback={true} titleKey="settings.advanced.showTrayIcon.label" tooltipBelow />
        <SettingDropdown setting="overlay_position" fallback="bottom" titleKey="settings.advanced.overlay.title" options={overlay} />
        <ModelUnloadRow />
        <SettingToggle setting="experimental_enabled" fallback={false} titleKey="settings.advanced.experimentalToggle.label" />
      </SettingsGroup>
      <SettingsGroup title={t("settings.advanced.groups.output")}>
        <PasteMethodRow />
        <TypingToolRow />
        <SettingDropdown setting="clipboard_handling" fallback="dont_modify" titleKey="settings.advanced.clipboardHandling.title" options={clipboard} />
        <AutoSubmitRow />
        <SettingToggle setting="paste_text_to_active_window" fallback={true} titleKey="settings.advanced.pasteTextToActiveWindow.label" />
        <SettingToggle setting="copy_audio_to_clipboard" fallback={false} titleKey="settings.advanced.copyAudioToClipboard.label" />
        <SettingToggle setting="paste_audio_to_active_window" fallback={false} titleKey="settings.advanced.pasteAudioToActiveWindow.label" />
      </SettingsGroup>
      <SettingsGroup title={t("settings.advanced.groups.transcription")}>
        <CustomWords />
        <SettingToggle setting="append_trailing_space" fallback={false} titleKey="settings.debug.appendTrailingSpace.label" />
      </SettingsGroup>
      <SettingsGroup title={t("settings.advanced.groups.history")}>
        <HistoryLimit />
        <RetentionRow />
      </SettingsGroup>
      {experimental && (
        <SettingsGroup title={t("settings.advanced.groups.experimental")}>
          <KeyboardImplementationRow />
          <AcceleratorRow />
        </SettingsGroup>
      )}
    </>
  );
}
