// The interface languages, in the order the About page lists them.
export const LANGUAGES = [
  { code: "pt", englishName: "Portuguese", nativeName: "Português", dir: "ltr" },
  { code: "en", englishName: "English", nativeName: "English", dir: "ltr" },
  { code: "es", englishName: "Spanish", nativeName: "Español", dir: "ltr" },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]["code"];

export const FALLBACK_LANGUAGE: LanguageCode = "pt";

/**
 * The interface language a code names: the code lower-cased, compared whole,
 * then by its part before the first "-" ("pt-BR" → pt, "es-419" → es).
 * None for anything else.
 */
export function matchLanguage(code: string | null | undefined): LanguageCode | null {
  if (!code) return null;
  const lower = code.toLowerCase();
  const exact = LANGUAGES.find((l) => l.code === lower);
  if (exact) return exact.code;
  const base = lower.split("-")[0];
  return LANGUAGES.find((l) => l.code === base)?.code ?? null;
}

export function languageDirection(code: string): "ltr" | "rtl" {
  return LANGUAGES.find((l) => l.code === code)?.dir ?? "ltr";
}
