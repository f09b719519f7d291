import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronDown } from "lucide-react";
import type { ModelInfo } from "../../bindings";
import { useSettingsStore } from "../../stores/settingsStore";
import { ResetButton, SettingRow, Spinner } from "../controls";
import { SPEECH_LANGUAGES } from "../models/languages";
import { useSetting, useUpdating } from "./bound";

/** The spoken-language choices of a model: "auto", then its languages, or all of them. */
export function languageChoices(model: ModelInfo) {
  const named = model.supported_languages ?? [];
  if (named.length === 0) return SPEECH_LANGUAGES;
  return SPEECH_LANGUAGES.filter((l) => l.code === "auto" || named.includes(l.code));
}

/** The spoken language, with a search field over the model's languages. */
export function LanguageSelector({ model }: { model: ModelInfo }) {
  const { t } = useTranslation();
  const value = useSetting<string>("selected_language", "auto");
  const updating = useUpdating("selected_language");
  const updateSetting = useSettingsStore((s) => s.updateSetting);
  const resetSetting = useSettingsStore((s) => s.resetSetting);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const choices = languageChoices(model);
  const shown = choices.filter((l) => l.label.toLowerCase().includes(search.toLowerCase()));
  const label = SPEECH_LANGUAGES.find((l) => l.code === value)?.label ?? t("settings.general.language.auto");
  const title = t("settings.general.language.title");

  const close = () => {
    setOpen(false);
    setSearch("");
  };
  const choose = (code: string) => {
    close();
    void updateSetting("selected_language", code);
  };

  useEffect(() => {
    if (!open) return;
    field.current?.focus();
    const outside = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) close();
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);

  return (
    <SettingRow title={title} description={t("settings.general.language.description")}>
      <div ref={root} className="relative min-w-[200px]">
        <button
          type="button"
          role="combobox"
          aria-label={title}
          aria-expanded={open}
          disabled={updating}
          onClick={() => (open ? close() : setOpen(true))}
          className="flex w-full cursor-pointer items-center justify-between gap-2 rounded-md border border-mid-gray/30 px-3 py-1.5 text-left text-sm disabled:cursor-not-allowed disabled:opacity-50"
        >
          <span className="truncate">{label}</span>
          <ChevronDown size={14} aria-hidden />
        </button>
        {updating && <Spinner />}
        {open && (
          <div className="absolute right-0 left-0 z-40 mt-1 rounded-md border border-mid-gray/30 bg-background shadow-lg">
            <input
              ref={field}
              type="text"
              value={search}
              placeholder={t("settings.general.language.searchPlaceholder")}
              aria-label={t("settings.general.language.searchPlaceholder")}
              onChange={(e) => setSearch(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && shown.length > 0) choose(shown[0].code);
                else if (e.key === "Escape") close();
              }}
              className="w-full border-b border-mid-gray/30 bg-transparent px-3 py-1.5 text-sm outline-none"
            />
            <ul role="listbox" aria-label={title} className="max-h-60 overflow-y-auto py-1">
              {shown.length === 0 && <li className="px-3 py-1.5 text-sm text-mid-gray">{t("settings.general.language.noResults")}</li>}
              {shown.map((l) => (
                <li
                  key={l.code}
                  role="option"
                  aria-selected={l.code === value}
                  onClick={() => choose(l.code)}
                  className={`cursor-pointer px-3 py-1.5 text-sm hover:bg-mid-gray/15 ${l.code === value ? "bg-primary/15 font-medium" : ""}`}
                >
                  {l.label}
                </li>
              ))}
            </ul>
          </div>
        )}
      </div>
      <ResetButton label={t("common.reset")} disabled={updating} onClick={() => void resetSetting("selected_language")} />
    </SettingRow>
  );
}
