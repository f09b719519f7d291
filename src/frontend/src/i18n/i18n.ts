import i18next, { type i18n as I18n, type Resource } from "i18next";
import { initReactI18next } from "react-i18next";
import { FALLBACK_LANGUAGE, languageDirection } from "./languages";
import { en } from "./locales/en";
import { es } from "./locales/es";
import { pt } from "./locales/pt";

export type Table = Record<string, string>;
export const TABLES: Record<string, Table> = { pt, en, es };

/**
 * A translator over the given tables. Keys are flat ("settings.general.title"),
 * since model ids carry dots. A key missing in the current language falls back
 * to Portuguese, then to the default text given with the lookup, then to the
 * key itself. Placeholder values are put in unchanged: texts are rendered as
 * text nodes, never as HTML.
 */
export function createTranslator(tables: Record<string, Table> = TABLES, withReact = false): I18n {
  const instance = i18next.createInstance();
  if (withReact) instance.use(initReactI18next);
  const resources: Resource = {};
  for (const [code, table] of Object.entries(tables)) resources[code] = { translation: table };
  void instance.init({
    resources,
    lng: FALLBACK_LANGUAGE,
    fallbackLng: FALLBACK_LANGUAGE,
    keySeparator: false,
    nsSeparator: false,
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  });
  instance.on("languageChanged", (code) => {
    if (typeof document === "undefined") return;
    document.documentElement.lang = code;
    document.documentElement.dir = languageDirection(code);
  });
  return instance;
}

/** The pages' one translator, bound to React. */
export const i18n = createTranslator(TABLES, true);
