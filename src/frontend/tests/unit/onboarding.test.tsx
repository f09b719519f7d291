import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { Toaster } from "sonner";
import { createTranslator } from "../../src/i18n/i18n";
import { builtInModel } from "../../src/bridge/double/catalogue";
import { modelStore } from "../../src/stores/modelStore";
import { afterStep, decideOnboarding } from "../../src/main/onboarding/decision";
import { PermissionStep } from "../../src/main/onboarding/PermissionStep";
import { ModelStep, onboardingModels } from "../../src/main/onboarding/ModelStep";
import type { OsPlatform } from "../../src/bridge/page-api";
import type { BridgeDouble } from "../../src/bridge/double/bridgeDouble";
import { installDouble, settle } from "./support";

const access = (overall: string, supported = true) => ({
  supported,
  overall_access: overall,
  device_access: overall,
  app_access: overall,
  desktop_app_access: overall,
});

describe("onboarding decision", () => {
  type Case = [string, OsPlatform, (d: BridgeDouble) => void, string, boolean, number];
  it.each<Case>([
    // platform, set-up, state, hasModels, window shown
    ["a model on Linux", "linux", () => {}, "done", true, 0],
    ["a model on Windows, access unknown", "windows", () => {}, "done", true, 0],
    ["a model on Windows, access denied", "windows", (d) => d.setBody("get_windows_microphone_permission_status", () => access("denied")), "accessibility", true, 1],
    ["a model on Windows, denied but unsupported", "windows", (d) => d.setBody("get_windows_microphone_permission_status", () => access("denied", false)), "done", true, 0],
    ["a model on Windows, the status query broken", "windows", (d) => d.breakNext("get_windows_microphone_permission_status"), "done", true, 0],
    ["no model", "linux", (d) => (d.models[0].is_downloaded = false), "accessibility", false, 0],
    ["an error envelope", "linux", (d) => d.failNext("has_any_models_available"), "accessibility", false, 0],
    ["no answer at all", "linux", (d) => d.breakNext("has_any_models_available"), "accessibility", false, 0],
  ])("%s", async (_, platform, setup, state, hasModels, shown) => {
    const double = installDouble({ platform });
    setup(double);
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await decideOnboarding(platform)).toEqual({ state, hasModels });
    expect(double.callsOf("show_main_window_command")).toHaveLength(shown);
  });

  it("moves forward only", () => {
    expect(afterStep("accessibility", true)).toBe("done");
    expect(afterStep("accessibility", false)).toBe("model");
    expect(afterStep("model", false)).toBe("done");
  });
});

const i18n = createTranslator();
beforeAll(() => i18n.changeLanguage("en"));

describe("permission step polling", { timeout: 30_000 }, () => {
  let root: Root | null = null;
  let host: HTMLElement;
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] }));
  afterEach(async () => {
    if (root) await act(async () => root!.unmount());
    root = null;
    host?.remove();
    vi.useRealTimers();
  });

  async function start(platform: OsPlatform, double: BridgeDouble) {
    const done = vi.fn();
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    await act(async () =>
      root!.render(
        <I18nextProvider i18n={i18n}>
          <PermissionStep platform={platform} onComplete={done} />
          <Toaster />
        </I18nextProvider>,
      ),
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    void double;
    return done;
  }
  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  it("completes at once where there is no access check", async () => {
    const double = installDouble({ platform: "linux" });
    const done = await start("linux", double);
    expect(done).toHaveBeenCalledTimes(1);
    expect(double.callsOf("get_windows_microphone_permission_status")).toHaveLength(0);
  });

  it("a check that answers resets the failure count; three failures in a row stop the polling", async () => {
    const double = installDouble({ platform: "windows" });
    double.setBody("get_windows_microphone_permission_status", () => access("denied"));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const done = await start("windows", double);
    await act(async () => (host.querySelector("button") as HTMLButtonElement).click());
    await tick(0);
    expect(host.textContent).toContain("Waiting...");
    const checks = () => double.callsOf("get_windows_microphone_permission_status").length;
    const first = checks();
    // Two failures, one answer, two failures: still polling.
    for (const fail of [true, true, false, true, true]) {
      if (fail) double.breakNext("get_windows_microphone_permission_status");
      await tick(1000);
    }
    expect(checks()).toBe(first + 5);
    expect(document.body.textContent).not.toContain("Failed to check permissions");
    double.breakNext("get_windows_microphone_permission_status");
    await tick(1000);
    await tick(100);
    expect(document.body.textContent).toContain("Failed to check permissions. Please try again.");
    await tick(5000);
    expect(checks()).toBe(first + 6);
    expect(done).not.toHaveBeenCalled();
  });

  it("a refused request for the settings page keeps the button", async () => {
    const double = installDouble({ platform: "windows" });
    double.setBody("get_windows_microphone_permission_status", () => access("denied"));
    await start("windows", double);
    double.failNext("open_microphone_privacy_settings", "no settings app");
    await act(async () => (host.querySelector("button") as HTMLButtonElement).click());
    await tick(100);
    expect(document.body.textContent).toContain("Failed to request permission. Please try again.");
    expect(host.querySelector("button")!.textContent).toBe("Open System Settings");
  });

  it("a failed first check counts as granted", async () => {
    const double = installDouble({ platform: "windows" });
    double.breakNext("get_windows_microphone_permission_status");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const done = await start("windows", double);
    expect(host.textContent).toContain("All set!");
    await tick(299);
    expect(done).not.toHaveBeenCalled();
    await tick(1);
    expect(done).toHaveBeenCalledTimes(1);
  });
});

describe("model step", { timeout: 30_000 }, () => {
  const m = (id: string, size: number, recommended = false, downloaded = false) => ({
    ...builtInModel(),
    id,
    name: id,
    size_mb: size,
    is_recommended: recommended,
    is_downloaded: downloaded,
  });

  it("lists recommended models first in list order, then the rest by size, leaving out downloaded ones", () => {
    const { featured, plain } = onboardingModels([m("big", 900), m("rec2", 50, true), m("small", 10), m("have", 1, false, true), m("rec1", 70, true)]);
    expect(featured.map((x) => x.id)).toEqual(["rec2", "rec1"]);
    expect(plain.map((x) => x.id)).toEqual(["small", "big"]);
  });

  it("a failed download notifies and frees the cards", async () => {
    const double = installDouble();
    double.models[0].is_downloaded = false;
    double.failNext("download_model", "no network");
    vi.spyOn(console, "error").mockImplementation(() => {});
    modelStore.setState({ models: [{ ...builtInModel(), is_downloaded: false }], downloadingModels: new Set(), extractingModels: new Set() });
    const host = document.body.appendChild(document.createElement("div"));
    const root = createRoot(host);
    const onComplete = vi.fn();
    await act(async () =>
      root.render(
        <I18nextProvider i18n={i18n}>
          <ModelStep onComplete={onComplete} />
          <Toaster />
        </I18nextProvider>,
      ),
    );
    await act(async () => (host.querySelector("[data-model-id]") as HTMLElement).click());
    await act(() => settle());
    expect(double.callsOf("download_model")).toHaveLength(1);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(document.body.textContent).toContain("Download failed. Please try again.");
    expect(modelStore.getState().downloadingModels.size).toBe(0);
    expect(onComplete).not.toHaveBeenCalled();
    await act(async () => root.unmount());
    host.remove();
  });

  // The native side answers a second load while one runs with an error; the list reloads after each event.
  it.each([
    ["extraction, then the download's end", ["model-extraction-started", "model-extraction-completed", "model-download-complete"]],
    ["the download's end, then extraction", ["model-download-complete", "model-extraction-started", "model-extraction-completed"]],
  ])("selects the downloaded model once and completes: %s", async (_, events) => {
    const double = installDouble();
    const id = double.models[0].id;
    double.models[0].is_downloaded = false;
    let loading = false;
    let finishLoad!: () => void;
    double.setBody("set_active_model", async ([model]) => {
      if (loading) throw "Model load already in progress";
      loading = true;
      await new Promise<void>((r) => (finishLoad = r));
      loading = false;
      double.stored.selected_model = model;
      return null;
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    modelStore.setState({ initialized: false, downloadingModels: new Set(), extractingModels: new Set(), downloadProgress: new Map() });
    await modelStore.getState().initialize();
    const host = document.body.appendChild(document.createElement("div"));
    const root = createRoot(host);
    const onComplete = vi.fn();
    await act(async () =>
      root.render(
        <I18nextProvider i18n={i18n}>
          <ModelStep onComplete={onComplete} />
          <Toaster />
        </I18nextProvider>,
      ),
    );
    await act(async () => (host.querySelector(`[data-model-id="${id}"]`) as HTMLElement).click());
    await act(() => settle());
    expect(double.callsOf("download_model")).toHaveLength(1);

    // The archive is on disk and unpacked before the events reach the page.
    Object.assign(double.models[0], { is_downloaded: true, is_downloading: false });
    for (const event of events) {
      await act(() => double.emit(event, id));
      await act(() => settle());
    }
    expect(double.callsOf("get_available_models").length).toBeGreaterThanOrEqual(3);
    await act(async () => finishLoad());
    await act(() => settle());

    expect(double.callsOf("set_active_model")).toHaveLength(1);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(double.stored.selected_model).toBe(id);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(document.body.textContent).not.toContain("Failed to select the model");
    await act(async () => root.unmount());
    host.remove();
  });
});
