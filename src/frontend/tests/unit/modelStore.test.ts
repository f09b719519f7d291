import { describe, expect, it, vi } from "vitest";
import { createModelStore } from "../../src/stores/modelStore";
import { nextDownloadStats } from "../../src/stores/downloadSpeed";
import { installDouble, settle } from "./support";

const MB = 1_048_576;

describe("download speed", () => {
  it("starts at 0, ignores reports under half a second apart, then smooths 80/20", () => {
    let stats = nextDownloadStats(undefined, 0, 1_000);
    expect(stats.speed).toBe(0);
    stats = nextDownloadStats(stats, 5 * MB, 1_400);
    expect(stats.speed).toBe(0);
    expect(stats.totalDownloaded).toBe(0);
    stats = nextDownloadStats(stats, 2 * MB, 2_000);
    expect(stats.speed).toBeCloseTo(2.0, 10);
    stats = nextDownloadStats(stats, 3 * MB, 3_000);
    expect(stats.speed).toBeCloseTo(1.8, 10);
    expect(stats.startTime).toBe(1_000);
    // A restart that reports fewer bytes does not give a negative speed.
    stats = nextDownloadStats(stats, 0, 4_000);
    expect(stats.speed).toBeCloseTo(1.44, 10);
  });
});

describe("model store", () => {
  async function started() {
    const double = installDouble();
    let now = 0;
    const store = createModelStore({ now: () => now });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await store.getState().initialize();
    return { double, store, at: (ms: number) => (now = ms) };
  }

  it("follows a download through progress events: speeds 0 → 2.0 → 1.8", async () => {
    const { double, store, at } = await started();
    expect(store.getState().initialized).toBe(true);
    const progress = async (ms: number, downloaded: number) => {
      at(ms);
      await double.emit("model-download-progress", { model_id: "m", downloaded, total: 10 * MB, percentage: 0 });
      return store.getState().downloadStats.get("m")!.speed;
    };
    expect(await progress(1_000, 0)).toBe(0);
    expect(await progress(1_400, MB)).toBe(0);
    expect(await progress(2_000, 2 * MB)).toBeCloseTo(2.0, 10);
    expect(await progress(3_000, 3 * MB)).toBeCloseTo(1.8, 10);
    expect(store.getState().downloadProgress.get("m")?.downloaded).toBe(3 * MB);
  });

  it("moves a model through extraction and forgets a cancelled download", async () => {
    const { double, store } = await started();
    await double.emit("model-download-progress", { model_id: "m", downloaded: 1, total: 2, percentage: 50 });
    await double.emit("model-extraction-started", "m");
    expect(store.getState().extractingModels.has("m")).toBe(true);
    await double.emit("model-extraction-failed", { model_id: "m", error: "bad archive" });
    expect(store.getState().extractingModels.has("m")).toBe(false);
    await double.emit("model-download-cancelled", "m");
    expect(store.getState().downloadProgress.has("m")).toBe(false);
    expect(store.getState().downloadStats.has("m")).toBe(false);
  });

  it("subscribes once when started twice at the same time", async () => {
    const double = installDouble();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const store = createModelStore();
    await Promise.all([store.getState().initialize(), store.getState().initialize()]);
    await store.getState().initialize();
    expect(double.listenerCount("model-download-progress")).toBe(1);
    expect(double.listenerCount("model-state-changed")).toBe(1);
  });

  it("removes every trace of a download that fails to start", async () => {
    const { double, store } = await started();
    double.failNext("download_model", "No space left");
    expect(await store.getState().downloadModel("m")).toBe(false);
    await settle();
    const s = store.getState();
    expect([s.downloadingModels.has("m"), s.downloadProgress.has("m"), s.downloadStats.has("m")]).toEqual([false, false, false]);
  });
});
