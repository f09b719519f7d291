import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { createTranslator } from "../../src/i18n/i18n";
import { builtInModel } from "../../src/bridge/double/catalogue";
import { modelStore } from "../../src/stores/modelStore";
import { selectorText, shownStatus, type SelectorInputs } from "../../src/main/footer/footerText";
import { Footer } from "../../src/main/footer/Footer";
import { resetAppVersionForTests } from "../../src/main/footer/appVersion";
import { installDouble, settle } from "./support";

const i18n = createTranslator();
beforeAll(() => i18n.changeLanguage("en"));

const progress = (id: string, percentage: number) => [id, { model_id: id, downloaded: 0, total: 0, percentage }] as const;
const models = [builtInModel(), { ...builtInModel(), id: "other", name: "Other Model" }];
const inputs = (over: Partial<SelectorInputs>): SelectorInputs => ({
  status: "ready",
  error: null,
  modelId: "parakeet-tdt-0.6b-v3",
  models,
  extractingModels: new Set(),
  downloadProgress: new Map(),
  ...over,
});

describe("footer model selector text", () => {
  it.each([
    ["one extraction", { extractingModels: new Set(["other"]) }, "Extracting Other Model..."],
    ["one extraction of a model not listed", { extractingModels: new Set(["gone"]) }, "Extracting"],
    ["several extractions, over downloads", { extractingModels: new Set(["a", "b"]), downloadProgress: new Map([progress("c", 5)]) }, "Extracting 2 models..."],
    ["one download, rounded", { downloadProgress: new Map([progress("other", 42.5)]) }, "Downloading 43%"],
    ["one download, kept within 100", { downloadProgress: new Map([progress("other", 140)]) }, "Downloading 100%"],
    ["two downloads", { downloadProgress: new Map([progress("a", 1), progress("b", 2)]) }, "Downloading 2 models..."],
    ["ready", {}, "Parakeet V3"],
    ["ready, model not listed", { modelId: "gone" }, "Model Ready"],
    ["loading", { status: "loading" }, "Loading Parakeet V3..."],
    ["loading, model not listed", { status: "loading", modelId: "gone" }, "Loading..."],
    ["error with a text", { status: "error", error: "Failed to switch model" }, "Failed to switch model"],
    ["error without", { status: "error" }, "Model Error"],
    ["unloaded", { status: "unloaded" }, "Parakeet V3"],
    ["unloaded, model not listed", { status: "unloaded", modelId: "" }, "Model Unloaded"],
    ["none", { status: "none", modelId: "" }, "No Model - Download Required"],
  ] as const)("%s", (_, over, text) => {
    expect(selectorText(i18n, inputs(over as Partial<SelectorInputs>))).toBe(text);
  });

  it.each([
    ["ready", 1, 1, "extracting"],
    ["error", 0, 2, "downloading"],
    ["none", 0, 0, "none"],
  ] as const)("status %s with %d extractions and %d downloads shows %s", (status, extracting, downloads, shown) => {
    expect(shownStatus(status, extracting, downloads)).toBe(shown);
  });
});

describe("footer", { timeout: 30_000 }, () => {
  let root: Root | null = null;
  afterEach(async () => {
    if (root) await act(async () => root!.unmount());
    root = null;
    document.body.innerHTML = "";
    resetAppVersionForTests();
    modelStore.setState({ currentModel: "", models: [], downloadProgress: new Map(), downloadStats: new Map() });
  });

  async function mount() {
    const host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    const ui = createTranslator(undefined, true);
    await ui.changeLanguage("en");
    await act(async () =>
      root!.render(
        <I18nextProvider i18n={ui}>
          <Footer />
        </I18nextProvider>,
      ),
    );
    await act(() => settle());
    return host;
  }
  const statusButton = (host: HTMLElement) => host.querySelector<HTMLButtonElement>("[data-model-status]")!;

  it("shows unloaded with the model's name when the engine holds another model, and the version", async () => {
    const double = installDouble({ version: "1.4.0" });
    double.setBody("get_transcription_model_status", () => "other");
    modelStore.setState({ models, currentModel: "parakeet-tdt-0.6b-v3" });
    const host = await mount();
    expect(statusButton(host).dataset.modelStatus).toBe("unloaded");
    expect(statusButton(host).textContent).toBe("Parakeet V3");
    expect(statusButton(host).title).toBe("Model status: Parakeet V3");
    expect(host.querySelector("[data-version]")!.textContent).toBe("v1.4.0");
  });

  it("shows ready for the loaded model, an exception as a check failure, and 0.1.2 without a version", async () => {
    const double = installDouble();
    double.setBody("get_transcription_model_status", () => "parakeet-tdt-0.6b-v3");
    double.breakNext("get_transcription_model_status");
    double.failNext("plugin:app|version", "no version");
    modelStore.setState({ models, currentModel: "parakeet-tdt-0.6b-v3" });
    const host = await mount();
    expect(statusButton(host).textContent).toBe("Failed to check model status");
    expect(statusButton(host).dataset.modelStatus).toBe("error");
    expect(host.querySelector("[data-version]")!.textContent).toBe("v0.1.2");
    await act(async () => modelStore.setState({ currentModel: "other" }));
    await act(async () => modelStore.setState({ currentModel: "parakeet-tdt-0.6b-v3" }));
    await act(() => settle());
    expect(statusButton(host).dataset.modelStatus).toBe("ready");
  });

  it("follows the model state events", async () => {
    const double = installDouble();
    modelStore.setState({ models, currentModel: "parakeet-tdt-0.6b-v3" });
    const host = await mount();
    const steps: [object, string, string][] = [
      [{ event_type: "loading_started" }, "loading", "Loading Parakeet V3..."],
      [{ event_type: "loading_failed", error: "Out of memory" }, "error", "Out of memory"],
      [{ event_type: "loading_failed" }, "error", "Failed to load model"],
      [{ event_type: "something_else" }, "error", "Failed to load model"],
      [{ event_type: "loading_completed" }, "ready", "Parakeet V3"],
      [{ event_type: "unloaded" }, "unloaded", "Parakeet V3"],
    ];
    for (const [payload, status, text] of steps) {
      await act(() => double.emit("model-state-changed", payload));
      expect([statusButton(host).dataset.modelStatus, statusButton(host).textContent]).toEqual([status, text]);
    }
  });

  it("draws one download with its speed, several as small bars with their count", async () => {
    installDouble();
    modelStore.setState({ models, currentModel: "parakeet-tdt-0.6b-v3", downloadProgress: new Map([progress("other", 30)]) });
    const host = await mount();
    const strip = () => host.querySelector<HTMLElement>("[data-download-strip]");
    expect(strip()!.textContent).toBe("Downloading...");
    await act(async () =>
      modelStore.setState({ downloadStats: new Map([["other", { startTime: 0, lastUpdate: 0, totalDownloaded: 0, speed: 2.345 }]]) }),
    );
    expect(strip()!.textContent).toBe("2.3MB/s");
    await act(async () => modelStore.setState({ downloadProgress: new Map([progress("other", 30), progress("x", 120)]) }));
    expect(strip()!.textContent).toBe("2 downloading...");
    expect([...strip()!.querySelectorAll("[title]")].map((b) => b.getAttribute("title"))).toEqual(["30%", "100%"]);
    expect(statusButton(host).textContent).toBe("Downloading 2 models...");
    await act(async () => modelStore.setState({ downloadProgress: new Map() }));
    expect(strip()).toBeNull();
  });
});
