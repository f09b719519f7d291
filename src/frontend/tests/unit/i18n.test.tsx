import { describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider, useTranslation } from "react-i18next";
import { createTranslator, TABLES } from "../../src/i18n/i18n";
import { matchLanguage } from "../../src/i18n/languages";
import { syncLanguage, type LanguageSources } from "../../src/i18n/sync";
import type { AppSettings, Result } from "../../src/bindings";

describe("language matcher", () => {
  it.each([
    ["pt-BR", "pt"],
    ["EN", "en"],
    ["es-419", "es"],
    ["es", "es"],
    ["pt_BR", null],
    ["de-DE", null],
    ["", null],
    [null, null],
  ])("%s → %s", (code, expected) => {
    expect(matchLanguage(code)).toBe(expected);
  });
});

function sources(appLanguage: string | Error, locale: string | null = "en-US") {
  const osLocale = vi.fn(async () => locale);
  const getAppSettings = vi.fn(async (): Promise<Result<AppSettings, string>> => {
    if (appLanguage instanceof Error) throw appLanguage;
    return { status: "ok", data: { app_language: appLanguage } as AppSettings };
  });
  return { osLocale, getAppSettings } satisfies LanguageSources;
}

describe("language sync", () => {
  it.each([
    ["pt-BR", "es-ES", "pt", false],
    ["EN", "es-ES", "en", false],
    ["es-419", "en-US", "es", false],
    ["de-DE", "es-ES", "pt", false],
    ["", "es-ES", "es", true],
    ["", "fr-FR", "pt", true],
    ["", null, "pt", true],
  ])("app_language %j with locale %j gives %s", async (appLanguage, locale, expected, localeAsked) => {
    const i18n = createTranslator();
    const s = sources(appLanguage, locale);
    await syncLanguage(i18n, s);
    expect(i18n.language).toBe(expected);
    expect(s.osLocale).toHaveBeenCalledTimes(localeAsked ? 1 : 0);
  });

  it("asks the locale when the settings answer an error envelope", async () => {
    const i18n = createTranslator();
    const s = { getAppSettings: async () => ({ status: "error", error: "no store" }) as const, osLocale: async () => "es-MX" };
    await syncLanguage(i18n, s);
    expect(i18n.language).toBe("es");
  });

  it("keeps the language and warns when the settings cannot be read at all", async () => {
    const i18n = createTranslator();
    await i18n.changeLanguage("en");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await syncLanguage(i18n, sources(new Error("bridge gone")));
    expect(i18n.language).toBe("en");
    expect(warn).toHaveBeenCalledWith("Failed to sync language from settings:", expect.any(Error));
  });

  it("marks the page root with the language and its direction", async () => {
    const i18n = createTranslator();
    await i18n.changeLanguage("es");
    expect(document.documentElement.lang).toBe("es");
    expect(document.documentElement.dir).toBe("ltr");
  });
});

describe("lookup", () => {
  const tables = {
    pt: { "only.pt": "Só em português", both: "Ambos", "models.parakeet-tdt-0.6b-v3.name": "Parakeet" },
    en: { both: "Both {{count}}" },
    es: {},
  };

  it("takes the current language, then Portuguese, then the default text, then the key", async () => {
    const i18n = createTranslator(tables);
    await i18n.changeLanguage("en");
    expect(i18n.t("both", { count: 3 })).toBe("Both 3");
    expect(i18n.t("only.pt")).toBe("Só em português");
    expect(i18n.t("models.parakeet-tdt-0.6b-v3.name")).toBe("Parakeet");
    expect(i18n.t("onboarding.errors.missing", { defaultValue: "Given default" })).toBe("Given default");
    expect(i18n.t("onboarding.errors.selectModel.nowhere")).toBe("onboarding.errors.selectModel.nowhere");
  });

  it("puts placeholder values in unchanged, and the page shows them as text", async () => {
    const i18n = createTranslator(TABLES, true);
    await i18n.changeLanguage("en");
    const path = '<img src=x onerror="window.pwned=1">C:\\Users\\A&B';
    expect(i18n.t("errors.loadDirectory", { error: path })).toBe(`Error loading directory: ${path}`);
    function Row() {
      const { t } = useTranslation();
      return <p>{t("errors.loadDirectory", { error: path })}</p>;
    }
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    await act(async () => root.render(<I18nextProvider i18n={i18n}><Row /></I18nextProvider>));
    expect(host.querySelector("img")).toBeNull();
    expect(host.textContent).toBe(`Error loading directory: ${path}`);
    await act(async () => root.unmount());
  });
});

describe("tables", () => {
  it("hold the same keys in the three languages, none empty", () => {
    const pt = Object.keys(TABLES.pt).sort();
    expect(Object.keys(TABLES.en).sort()).toEqual(pt);
    expect(Object.keys(TABLES.es).sort()).toEqual(pt);
    for (const [code, table] of Object.entries(TABLES)) {
      for (const [key, text] of Object.entries(table)) expect(text.trim(), `${code} ${key}`).not.toBe("");
    }
  });

  it("keep the placeholders of a text in every language", () => {
    const names = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
    for (const key of Object.keys(TABLES.en)) {
      expect(names(TABLES.pt[key]), key).toEqual(names(TABLES.en[key]));
      expect(names(TABLES.es[key]), key).toEqual(names(TABLES.en[key]));
    }
  });

  it("carry the texts the overlay and sidebar show", () => {
    expect([TABLES.pt["overlay.transcribing"], TABLES.en["overlay.transcribing"], TABLES.es["overlay.transcribing"]]).toEqual([
      "Transcrevendo...",
      "Transcribing...",
      "Transcribiendo...",
    ]);
    expect(TABLES.es["sidebar.about"]).toBe("Acerca de");
  });
});
