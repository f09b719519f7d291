import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { ChevronDown, Globe } from "lucide-react";
import { SPEECH_LANGUAGES, languageLabel } from "./languages";

const CHOICES = SPEECH_LANGUAGES.filter((l) => l.code !== "auto");

/** The languages whose label holds the search text, case-insensitively. */
export function matchLanguages(search: string) {
  const needle = search.toLowerCase();
  return CHOICES.filter((l) => l.label.toLowerCase().includes(needle));
}

/** The Models section's spoken-language filter: "all" or a language code. */
export function LanguageFilter({ value, onChange }: { value: string; onChange: (code: string) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const matches = useMemo(() => matchLanguages(search), [search]);

  const close = () => {
    setOpen(false);
    setSearch("");
  };
  const choose = (code: string) => {
    onChange(code);
    close();
  };

  useEffect(() => {
    if (!open) return;
    field.current?.focus();
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) close();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      if (matches.length > 0) choose(matches[0].code);
    } else if (e.key === "Escape") {
      e.preventDefault();
      close();
    }
  };

  const label = value === "all" ? t("settings.models.filters.allLanguages") : languageLabel(value);
  const entry = (selected: boolean) =>
    `block w-full px-3 py-1 text-left text-sm hover:bg-mid-gray/10 ${selected ? "bg-primary/20 text-primary" : ""}`;

  return (
    <div className="relative" ref={root}>
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
        className={`flex items-center gap-1 rounded-lg border px-2 py-1 text-sm ${
          value === "all" ? "border-mid-gray/20" : "border-primary/50 bg-primary/10 text-primary"
        }`}
      >
        <Globe size={14} aria-hidden="true" />
        <span>{label}</span>
        <ChevronDown size={14} aria-hidden="true" className={`transition-transform ${open ? "rotate-180" : ""}`} />
      </button>
      {open && (
        <div className="absolute right-0 top-full z-20 mt-1 w-56 rounded-lg border border-mid-gray/20 bg-background shadow-lg">
          <input
            ref={field}
            type="text"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={onKeyDown}
            placeholder={t("settings.general.language.searchPlaceholder")}
            aria-label={t("settings.general.language.searchPlaceholder")}
            className="w-full border-b border-mid-gray/20 bg-transparent px-3 py-1.5 text-sm outline-none"
          />
          <div role="listbox" className="max-h-60 overflow-y-auto py-1">
            <button type="button" role="option" aria-selected={value === "all"} className={entry(value === "all")} onClick={() => choose("all")}>
              {t("settings.models.filters.allLanguages")}
            </button>
            {matches.length === 0 ? (
              <p className="px-3 py-1 text-sm text-mid-gray">{t("settings.general.language.noResults")}</p>
            ) : (
              matches.map((l) => (
                <button
                  key={l.code}
                  type="button"
                  role="option"
                  aria-selected={value === l.code}
                  className={entry(value === l.code)}
                  onClick={() => choose(l.code)}
                >
                  {l.label}
                </button>
              ))
            )}
          </div>
        </div>
      )}
    </div>
  );
}
