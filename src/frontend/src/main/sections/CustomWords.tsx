import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { X } from "lucide-react";
import { useSettingsStore } from "../../stores/settingsStore";
import { SettingRow } from "../controls";
import { useSetting, useUpdating } from "./bound";
import { acceptWord, canPressAdd } from "./customWords";

const EMPTY: string[] = [];

export function CustomWords() {
  const { t } = useTranslation();
  const words = useSetting<string[]>("custom_words", EMPTY);
  const updating = useUpdating("custom_words");
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const [text, setText] = useState("");

  const add = () => {
    const word = acceptWord(text);
    if (word === null) return;
    if (words.includes(word)) {
      toast.error(t("settings.advanced.customWords.duplicate", { word }));
      return;
    }
    void updateSetting("custom_words", [...words, word]);
    setText("");
  };

  const title = t("settings.advanced.customWords.title");
  return (
    <>
      <SettingRow title={title} description={t("settings.advanced.customWords.description")}>
        <input
          type="text"
          value={text}
          disabled={updating}
          placeholder={t("settings.advanced.customWords.placeholder")}
          aria-label={t("settings.advanced.customWords.placeholder")}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              add();
            }
          }}
          className="w-40 rounded-md border border-mid-gray/30 bg-transparent px-2 py-1 text-sm outline-none focus:border-primary disabled:opacity-50"
        />
        <button
          type="button"
          disabled={updating || !canPressAdd(text)}
          onClick={add}
          className="cursor-pointer rounded-md bg-control px-3 py-1 text-sm text-white disabled:cursor-not-allowed disabled:opacity-50"
        >
          {t("settings.advanced.customWords.add")}
        </button>
      </SettingRow>
      {words.length > 0 && (
        <div className="flex flex-wrap gap-1.5 px-4 py-3" role="list" aria-label={title}>
          {words.map((word) => (
            <button
              key={word}
              type="button"
              role="listitem"
              disabled={updating}
              aria-label={t("settings.advanced.customWords.remove", { word })}
              onClick={() => void updateSetting("custom_words", words.filter((w) => w !== word))}
              className="inline-flex cursor-pointer items-center gap-1 rounded-full border border-mid-gray/30 px-2 py-0.5 text-xs hover:border-red-500 disabled:cursor-not-allowed disabled:opacity-50"
            >
              <span>{word}</span>
              <X size={12} aria-hidden />
            </button>
          ))}
        </div>
      )}
    </>
  );
}
