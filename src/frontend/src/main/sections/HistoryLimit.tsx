import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useSettingsStore } from "../../stores/settingsStore";
import { SettingRow } from "../controls";
import { useSetting } from "./bound";
import { parseHistoryLimit } from "./historyLimit";

/**
 * Stores only a finished entry (Enter or leaving the field): each stored
 * limit runs the retention clean-up, so typing 10 must not store 1 first.
 */
export function HistoryLimit() {
  const { t } = useTranslation();
  const stored = useSetting<number>("history_limit", 5);
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const [draft, setDraft] = useState(String(stored));
  useEffect(() => setDraft(String(stored)), [stored]);

  const commit = () => {
    const value = parseHistoryLimit(draft);
    if (value === null) {
      setDraft(String(stored));
      return;
    }
    setDraft(String(value));
    if (value !== stored) void updateSetting("history_limit", value);
  };

  const title = t("settings.debug.historyLimit.title");
  return (
    <SettingRow title={title} description={t("settings.debug.historyLimit.description")}>
      <input
        type="number"
        min={0}
        max={1000}
        value={draft}
        aria-label={title}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
        }}
        className="w-20 rounded-md border border-mid-gray/30 bg-transparent px-2 py-1 text-right text-sm outline-none focus:border-primary"
      />
      <span className="text-sm text-mid-gray">{t("settings.debug.historyLimit.entries")}</span>
    </SettingRow>
  );
}
