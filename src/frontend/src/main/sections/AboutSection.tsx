import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings";
import { appVersion, openUrl } from "../../bridge/framework";
import { LANGUAGES } from "../../i18n/languages";
import { useSettingsStore } from "../../stores/settingsStore";
import { Dropdown, SettingRow, SettingsGroup } from "../controls";
import { useSetting } from "./bound";
import { DirectoryRow } from "./DirectoryRow";

/** Shown when the version cannot be read. */
export const FALLBACK_VERSION = "0.1.2";

/** The project's own address, given at build time. */
export const SOURCE_CODE_URL: string = __MURMEL_SOURCE_URL__;

function AppLanguageRow() {
  const { t, i18n } = useTranslation();
  const stored = useSetting<string>("app_language", "");
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const title = t("appLanguage.title");
  const options = LANGUAGES.map((l) => ({ value: l.code, label: `${l.nativeName} (${l.englishName})` }));
  return (
    <SettingRow title={title} description={t("appLanguage.description")}>
      <Dropdown
        label={title}
        options={options}
        value={stored !== "" ? stored : i18n.language}
        onSelect={async (code) => {
          await i18n.changeLanguage(code);
          void updateSetting("app_language", code);
        }}
      />
    </SettingRow>
  );
}

function useVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let stale = false;
    appVersion().then(
      (v) => !stale && setVersion(v),
      () => !stale && setVersion(FALLBACK_VERSION),
    );
    return () => {
      stale = true;
    };
  }, []);
  return version;
}

const loadAppDir = () => commands.getAppDirPath();
const openAppDir = () => commands.openAppDataDir();
const loadLogDir = () => commands.getLogDirPath();
const openLogDir = () => commands.openLogDir();

export function AboutSection() {
  const { t } = useTranslation();
  const version = useVersion();
  const openSource = async () => {
    try {
      await openUrl(SOURCE_CODE_URL);
    } catch (e) {
      console.error("Failed to open the source code address:", e);
    }
  };
  return (
    <SettingsGroup title={t("settings.about.title")}>
      <AppLanguageRow />
      <SettingRow title={t("settings.about.version.title")} description={t("settings.about.version.description")}>
        <span className="font-mono text-sm">{version === null ? "" : `v${version}`}</span>
      </SettingRow>
      <SettingRow title={t("settings.about.sourceCode.title")} description={t("settings.about.sourceCode.description")}>
        <button
          type="button"
          onClick={() => void openSource()}
          className="cursor-pointer rounded-md border border-mid-gray/30 px-3 py-1.5 text-sm hover:border-primary"
        >
          {t("settings.about.sourceCode.button")}
        </button>
      </SettingRow>
      <DirectoryRow
        titleKey="settings.about.appDataDirectory.title"
        descriptionKey="settings.about.appDataDirectory.description"
        load={loadAppDir}
        open={openAppDir}
        fallbackError="Failed to load app directory"
      />
      <DirectoryRow
        titleKey="settings.debug.logDirectory.title"
        descriptionKey="settings.debug.logDirectory.description"
        load={loadLogDir}
        open={openLogDir}
        fallbackError="Failed to load log directory"
      />
    </SettingsGroup>
  );
}
