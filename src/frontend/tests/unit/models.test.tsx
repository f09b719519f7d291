import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { createTranslator } from "../../src/i18n/i18n";
import { builtInModel } from "../../src/bridge/double/catalogue";
import type { ModelInfo } from "../../src/bindings";
import { cardStatus, modelLists, sizeText } from "../../src/main/models/modelText";
import { SPEECH_LANGUAGES, languageLabel } from "../../src/main/models/languages";
import { matchLanguages } from "../../src/main/models/LanguageFilter";
import { ModelCard, type ModelCardProps } from "../../src/main/models/ModelCard";

const model = (id: string, extra: Partial<ModelInfo> = {}): ModelInfo => ({ ...builtInModel(), id, name: id, is_recommended: false, ...extra });

describe("size text", () => {
  it.each([
    [478, "en", "478 MB"],
    [1536, "en", "1.5 GB"],
    [1536, "pt", "1,5 GB"],
    [0, "en", "Unknown size"],
    [-5, "en", "Unknown size"],
    [NaN, "en", "Unknown size"],
    [Infinity, "en", "Unknown size"],
    [42.25, "en", "42.3 MB"],
    [99.96, "en", "100.0 MB"],
    [100, "en", "100 MB"],
    [1023.6, "en", "1,024 MB"],
    [1024, "en", "1.0 GB"],
    [10240, "en", "10 GB"],
  ])("%d MB in %s is %s", (size, locale, text) => {
    expect(sizeText(size, locale)).toBe(text);
  });
});

describe("card status", () => {
  const state = (over: Partial<Parameters<typeof cardStatus>[1]> = {}) => ({
    extractingModels: new Set<string>(),
    downloadingModels: new Set<string>(),
    currentModel: "",
    ...over,
  });
  it.each([
    ["extracting beats downloading and current", state({ extractingModels: new Set(["m"]), downloadingModels: new Set(["m"]), currentModel: "m" }), "m", "extracting"],
    ["downloading beats switching", state({ downloadingModels: new Set(["m"]) }), "m", "downloading"],
    ["switching beats current", state({ currentModel: "m" }), "m", "switching"],
    ["current", state({ currentModel: "m" }), null, "active"],
    ["downloaded", state(), null, "available"],
  ] as const)("%s", (_, s, switching, status) => {
    expect(cardStatus(model("m", { is_downloaded: true }), s, switching)).toBe(status);
  });
  it("a model neither downloaded nor in flight can be downloaded", () => {
    expect(cardStatus(model("m", { is_downloaded: false }), state({ currentModel: "x" }), "x")).toBe("downloadable");
  });
});

describe("the Models section's lists", () => {
  const models = [
    model("custom-a", { is_custom: true, is_downloaded: true, supported_languages: ["en"] }),
    model("plain", { is_downloaded: true, supported_languages: ["en", "pt"] }),
    model("remote", { is_downloaded: false, supported_languages: ["ja"] }),
    model("fetching", { is_downloaded: false, supported_languages: ["en"] }),
    model("current", { is_downloaded: true, supported_languages: ["pt"] }),
    model("unpacking", { is_downloaded: false, supported_languages: ["pt"] }),
  ];
  const base = { models, currentModel: "current", downloadingModels: new Set(["fetching"]), extractingModels: new Set(["unpacking"]) };

  it("puts the current model first, catalogue models before custom ones, the rest in list order", () => {
    const { own, downloadable } = modelLists(base, "all");
    expect(own.map((m) => m.id)).toEqual(["current", "plain", "fetching", "unpacking", "custom-a"]);
    expect(downloadable.map((m) => m.id)).toEqual(["remote"]);
  });

  it("keeps only the models that speak the filter's language", () => {
    expect(modelLists(base, "pt").own.map((m) => m.id)).toEqual(["current", "plain", "unpacking"]);
    const ja = modelLists(base, "ja");
    expect([ja.own.length, ja.downloadable.map((m) => m.id)]).toEqual([0, ["remote"]]);
    expect(modelLists(base, "de").filtered).toEqual([]);
  });
});

describe("speech languages", () => {
  it("holds 102 entries, auto first, and labels unknown codes by the code", () => {
    expect(SPEECH_LANGUAGES).toHaveLength(102);
    expect(SPEECH_LANGUAGES[0]).toEqual({ code: "auto", label: "Auto Detect" });
    expect(SPEECH_LANGUAGES.at(-1)).toEqual({ code: "su", label: "Sundanese" });
    expect(new Set(SPEECH_LANGUAGES.map((l) => l.code)).size).toBe(102);
    expect([languageLabel("ht"), languageLabel("xx")]).toEqual(["Haitian Creole", "xx"]);
  });

  it("searches the labels case-insensitively, without auto", () => {
    expect(matchLanguages("PORT").map((l) => l.code)).toEqual(["pt"]);
    expect(matchLanguages("chinese").map((l) => l.code)).toEqual(["zh-Hans", "zh-Hant"]);
    expect(matchLanguages("auto")).toEqual([]);
    expect(matchLanguages("")).toHaveLength(101);
  });
});

describe("model card", { timeout: 30_000 }, () => {
  let root: Root | null = null;
  afterEach(async () => {
    if (root) await act(async () => root!.unmount());
    root = null;
    document.body.innerHTML = "";
  });

  async function render(props: ModelCardProps, language = "en") {
    const i18n = createTranslator(undefined, true);
    await i18n.changeLanguage(language);
    const host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    await act(async () =>
      root!.render(
        <I18nextProvider i18n={i18n}>
          <ModelCard {...props} />
        </I18nextProvider>,
      ),
    );
    return host;
  }

  it("names one language with its label and several as multi-language", async () => {
    let host = await render({ model: model("m", { supported_languages: ["en"] }), status: "available" });
    expect(host.textContent).toContain("English Only");
    await act(async () => root!.unmount());
    host = await render({ model: model("m", { supported_languages: ["en", "pt"], supports_translation: true }), status: "available" });
    expect(host.textContent).toContain("Multi-language");
    expect(host.textContent).toContain("Translate to English");
  });

  it("uses the tables' name and description, and the custom text for custom models", async () => {
    let host = await render({ model: builtInModel(), status: "active" }, "en");
    expect(host.querySelector("h3")!.textContent).toBe("Parakeet V3");
    expect(host.textContent).toContain("Fast and accurate, 25 European languages");
    expect(host.textContent).toContain("Recommended");
    expect(host.textContent).toContain("Active");
    await act(async () => root!.unmount());
    host = await render({ model: model("mine", { name: "My Whisper", is_custom: true }), status: "available", showRecommended: false });
    expect(host.textContent).toContain("My Whisper");
    expect(host.textContent).toContain("Not officially supported");
    expect(host.textContent).toContain("Custom");
  });

  it("downloads a downloadable card, selects an available one, and its own buttons do not choose it", async () => {
    const seen: string[] = [];
    const actions = {
      onSelect: (id: string) => seen.push(`select ${id}`),
      onDownload: (id: string) => seen.push(`download ${id}`),
      onDelete: (id: string) => seen.push(`delete ${id}`),
      onCancel: (id: string) => seen.push(`cancel ${id}`),
    };
    let host = await render({ model: model("d", { size_mb: 1536 }), status: "downloadable", ...actions });
    expect(host.textContent).toContain("1.5 GB");
    await act(async () => (host.firstElementChild as HTMLElement).click());
    await act(async () => root!.unmount());
    host = await render({ model: model("a"), status: "available", ...actions });
    await act(async () => (host.firstElementChild as HTMLElement).click());
    const del = [...host.querySelectorAll("button")].find((b) => b.textContent === "Delete")!;
    expect(del.title).toBe("Delete a");
    await act(async () => del.click());
    await act(async () => root!.unmount());
    host = await render({ model: model("g"), status: "downloading", downloadProgress: 42.6, downloadSpeed: 2.04, ...actions });
    expect(host.textContent).toContain("Downloading 43%");
    expect(host.textContent).toContain("2.0 MB/s");
    const cancel = host.querySelector<HTMLButtonElement>('button[aria-label="Cancel download"]')!;
    await act(async () => cancel.click());
    // A card in flight is not actionable.
    await act(async () => (host.firstElementChild as HTMLElement).click());
    expect(seen).toEqual(["download d", "select a", "delete a", "cancel g"]);
  });

  it("shows an extraction as a full pulsing bar and takes no click", async () => {
    const seen: string[] = [];
    const host = await render({ model: model("x"), status: "extracting", onSelect: (id) => seen.push(id), onDelete: (id) => seen.push(id) });
    expect(host.textContent).toContain("Extracting...");
    expect(host.querySelector(".animate-pulse")).not.toBeNull();
    expect(host.querySelectorAll("button")).toHaveLength(0);
    await act(async () => (host.firstElementChild as HTMLElement).click());
    expect(seen).toEqual([]);
  });

  it("does nothing when disabled, shown at half opacity", async () => {
    const seen: string[] = [];
    const host = await render({ model: model("d"), status: "downloadable", disabled: true, onDownload: (id) => seen.push(id) });
    const card = host.firstElementChild as HTMLElement;
    await act(async () => card.click());
    expect(seen).toEqual([]);
    expect(card.className).toContain("opacity-50");
  });
});
