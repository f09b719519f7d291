import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { barHeight, barOpacity, smoothLevels } from "../../src/overlay/levels";
import { RecordingOverlay } from "../../src/overlay/RecordingOverlay";
import { createTranslator } from "../../src/i18n/i18n";
import { pageLanguageSources } from "../../src/i18n/pageLanguageSources";
import { OVERLAY_WINDOW } from "../../src/bridge/double/bridgeDouble";
import { installDouble, settle } from "./support";

describe("overlay levels", () => {
  it.each([
    [0, 4, 0.2],
    [1, 20, 1.7],
    [0.25, 10.06, 0.425],
  ])("level %d draws %d px at opacity %d", (level, height, opacity) => {
    expect(barHeight(level)).toBeCloseTo(height, 2);
    expect(barOpacity(level)).toBeCloseTo(opacity, 6);
  });

  it("smooths toward the input: 0.3, 0.51, 0.657 for a constant 1; about 15.9 px after three", () => {
    const ones = new Array(16).fill(1);
    let levels = new Array(16).fill(0);
    const shown: number[] = [];
    for (let i = 0; i < 3; i++) {
      levels = smoothLevels(levels, ones);
      shown.push(levels[0]);
    }
    expect(shown[0]).toBeCloseTo(0.3, 10);
    expect(shown[1]).toBeCloseTo(0.51, 10);
    expect(shown[2]).toBeCloseTo(0.657, 10);
    expect(barHeight(levels[8])).toBeCloseTo(15.92, 2);
  });

  it("treats bands a short payload lacks as 0", () => {
    const levels = smoothLevels(new Array(16).fill(0.5), [1, 1, 1, 1, 1]);
    levels.forEach((level, i) => expect(level, `band ${i}`).toBeCloseTo(i < 5 ? 0.65 : 0.35, 10));
  });
});

describe("overlay page", () => {
  let root: Root | null = null;
  afterEach(async () => {
    if (root) await act(async () => root!.unmount());
    root = null;
  });

  async function mount(settings = {}) {
    const double = installDouble({ window: OVERLAY_WINDOW, settings });
    const i18n = createTranslator(undefined, true);
    const host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    await act(async () =>
      root!.render(
        <I18nextProvider i18n={i18n}>
          <RecordingOverlay i18n={i18n} languageSources={pageLanguageSources} />
        </I18nextProvider>,
      ),
    );
    await act(() => settle());
    const pill = () => host.querySelector(".recording-overlay")!;
    const send = async (event: string, payload?: unknown) => act(async () => {
      await double.emit(event, payload);
      await settle();
    });
    return { double, i18n, host, pill, send };
  }

  it("fades in on show, draws the bars from the levels, and fades out keeping its state", async () => {
    const { pill, send, host } = await mount();
    expect(pill().classList.contains("fade-in")).toBe(false);
    await send("show-overlay", "recording");
    expect(pill().classList.contains("fade-in")).toBe(true);
    for (let i = 0; i < 3; i++) await send("mic-level", new Array(16).fill(1));
    const bars = [...host.querySelectorAll<HTMLElement>(".bar")];
    expect(bars).toHaveLength(9);
    expect(parseFloat(bars[0].style.height)).toBeCloseTo(15.92, 2);
    expect(Number(bars[0].style.opacity)).toBeGreaterThanOrEqual(1);
    await send("hide-overlay");
    expect(pill().classList.contains("fade-in")).toBe(false);
    expect(host.querySelectorAll(".bar")).toHaveLength(9);
  });

  it("reads the language before each show and shows the transcribing text in it", async () => {
    const { double, send, host, i18n } = await mount({ app_language: "es" });
    await send("show-overlay", "transcribing");
    expect(host.querySelector(".transcribing-text")?.textContent).toBe("Transcribiendo...");
    expect(host.querySelector(".cancel-button")).toBeNull();
    double.stored.app_language = "en";
    await send("show-overlay", "transcribing");
    expect(i18n.language).toBe("en");
    expect(host.querySelector(".transcribing-text")?.textContent).toBe("Transcribing...");
    expect(double.callsOf("get_app_settings").length).toBeGreaterThanOrEqual(2);
  });

  it("ends hidden when the hide arrives while the show still waits for the language", async () => {
    const { double, send, pill } = await mount();
    const release = double.hold("get_app_settings");
    await send("show-overlay", "recording");
    await send("hide-overlay");
    release();
    await act(() => settle());
    expect(pill().classList.contains("fade-in")).toBe(false);
  });

  it("still shows when the language cannot be read", async () => {
    const { double, send, pill } = await mount();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    double.breakNext("get_app_settings");
    await send("show-overlay", "recording");
    expect(pill().classList.contains("fade-in")).toBe(true);
  });

  it("cancels through cancel_operation and ignores its failure", async () => {
    const { double, send, host } = await mount();
    await send("show-overlay", "recording");
    double.failNext("cancel_operation", "nothing to cancel");
    await act(async () => host.querySelector<HTMLButtonElement>(".cancel-button")!.click());
    await act(() => settle());
    expect(double.callsOf("cancel_operation")).toHaveLength(1);
  });
});
