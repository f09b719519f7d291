import type { i18n as I18n } from "i18next";
import type { AppSettings, Result } from "../bindings";
import { matchLanguage } from "./languages";

export interface LanguageSources {
  getAppSettings(): Promise<Result<AppSettings, string>>;
  /** The system locale, or null when unknown. */
  osLocale(): Promise<string | null>;
}

/**
 * Takes the interface language from the `app_language` setting, or from the
 * system locale when that setting is empty or cannot be read. A setting that
 * names no interface language leaves the language as it is and does not
 * consult the locale.
 */
export async function syncLanguage(i18n: I18n, sources: LanguageSources): Promise<void> {
  try {
    const answer = await sources.getAppSettings();
    const configured = answer.status === "ok" ? (answer.data.app_language ?? "") : "";
    const code = configured !== "" ? configured : await sources.osLocale();
    const match = matchLanguage(code);
    if (match && match !== i18n.language) await i18n.changeLanguage(match);
  } catch (e) {
    console.warn("Failed to sync language from settings:", e);
  }
}
