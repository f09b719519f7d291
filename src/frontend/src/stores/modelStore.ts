import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";
import { listen } from "../bridge/page-api";
import { commands } from "../bindings";
import { nextDownloadStats, type DownloadStats } from "./downloadSpeed";
import type { DownloadProgress, ModelInfo, Result } from "./wire";

export interface ModelState {
  models: ModelInfo[];
  currentModel: string;
  downloadingModels: Set<string>;
  extractingModels: Set<string>;
  downloadProgress: Map<string, DownloadProgress>;
  downloadStats: Map<string, DownloadStats>;
  loading: boolean;
  initialized: boolean;

  initialize(): Promise<void>;
  loadModels(): Promise<void>;
  loadCurrentModel(): Promise<void>;
  selectModel(id: string): Promise<boolean>;
  downloadModel(id: string): Promise<boolean>;
  cancelDownload(id: string): Promise<boolean>;
  deleteModel(id: string): Promise<boolean>;
}

/** The data of a fallible binding's answer; an "error" envelope becomes an exception too. */
async function data<T>(answer: Promise<Result<T, string>>): Promise<T> {
  const settled = await answer;
  if (settled.status === "error") throw settled.error;
  return settled.data;
}

function without<K, V>(map: Map<K, V>, key: K): Map<K, V> {
  const next = new Map(map);
  next.delete(key);
  return next;
}

function withoutItem<T>(set: Set<T>, item: T): Set<T> {
  const next = new Set(set);
  next.delete(item);
  return next;
}

export interface ModelStoreOptions {
  /** Milliseconds since the epoch; the tests drive it. */
  now?: () => number;
}

export function createModelStore(options: ModelStoreOptions = {}): StoreApi<ModelState> {
  const now = options.now ?? (() => Date.now());
  let initializing: Promise<void> | null = null;

  const store = createStore<ModelState>()((set, get) => {
    // Every trace of a download: the list entry, its progress and its speed.
    const forgetDownload = (id: string) =>
      set((s) => ({
        downloadingModels: withoutItem(s.downloadingModels, id),
        downloadProgress: without(s.downloadProgress, id),
        downloadStats: without(s.downloadStats, id),
      }));
    const reloadAll = async () => {
      await get().loadModels();
      await get().loadCurrentModel();
    };

    return {
      models: [],
      currentModel: "",
      downloadingModels: new Set(),
      extractingModels: new Set(),
      downloadProgress: new Map(),
      downloadStats: new Map(),
      loading: true,
      initialized: false,

      async loadModels() {
        try {
          const models = await data(commands.getAvailableModels());
          set((s) => {
            const downloading = new Set(s.downloadingModels);
            for (const m of models) if (m.is_downloading) downloading.add(m.id);
            for (const id of [...downloading]) {
              const listed = models.find((m) => m.id === id);
              if (!listed?.is_downloading && !s.downloadProgress.has(id)) downloading.delete(id);
            }
            return { models, downloadingModels: downloading };
          });
        } catch (e) {
          console.error("Failed to load models:", e);
        } finally {
          set({ loading: false });
        }
      },

      async loadCurrentModel() {
        try {
          set({ currentModel: await data(commands.getCurrentModel()) });
        } catch (e) {
          console.error("Failed to load current model:", e);
        }
      },

      async selectModel(id) {
        try {
          await data(commands.setActiveModel(id));
          set({ currentModel: id });
          return true;
        } catch (e) {
          console.error("Failed to select model:", e);
          return false;
        }
      },

      async downloadModel(id) {
        set((s) => ({
          downloadingModels: new Set(s.downloadingModels).add(id),
          downloadProgress: new Map(s.downloadProgress).set(id, { model_id: id, downloaded: 0, total: 0, percentage: 0 }),
        }));
        try {
          await data(commands.downloadModel(id));
          return true;
        } catch (e) {
          console.error("Failed to download model:", e);
          forgetDownload(id);
          return false;
        }
      },

      async cancelDownload(id) {
        try {
          await data(commands.cancelDownload(id));
        } catch (e) {
          console.error("Failed to cancel download:", e);
          return false;
        }
        forgetDownload(id);
        await get().loadModels();
        return true;
      },

      async deleteModel(id) {
        try {
          await data(commands.deleteModel(id));
        } catch (e) {
          console.error("Failed to delete model:", e);
          return false;
        }
        await reloadAll();
        return true;
      },

      initialize() {
        if (get().initialized) return Promise.resolve();
        // Two screens asking at once share one start.
        initializing ??= (async () => {
          await Promise.all([get().loadModels(), get().loadCurrentModel()]);
          const subscriptions: [string, (payload: unknown) => void][] = [
            [
              "model-download-progress",
              (p) => {
                const progress = p as DownloadProgress;
                set((s) => ({
                  downloadProgress: new Map(s.downloadProgress).set(progress.model_id, progress),
                  downloadStats: new Map(s.downloadStats).set(
                    progress.model_id,
                    nextDownloadStats(s.downloadStats.get(progress.model_id), progress.downloaded, now()),
                  ),
                }));
              },
            ],
            [
              "model-download-complete",
              (id) => {
                forgetDownload(id as string);
                void get().loadModels();
              },
            ],
            ["model-extraction-started", (id) => set((s) => ({ extractingModels: new Set(s.extractingModels).add(id as string) }))],
            [
              "model-extraction-completed",
              (id) => {
                set((s) => ({ extractingModels: withoutItem(s.extractingModels, id as string) }));
                void get().loadModels();
              },
            ],
            [
              "model-extraction-failed",
              (p) => set((s) => ({ extractingModels: withoutItem(s.extractingModels, (p as { model_id: string }).model_id) })),
            ],
            ["model-download-cancelled", (id) => forgetDownload(id as string)],
            ["model-deleted", () => void reloadAll()],
            ["model-state-changed", () => void reloadAll()],
          ];
          try {
            for (const [event, handler] of subscriptions) await listen(event, (e) => handler(e.payload));
            set({ initialized: true });
          } catch (e) {
            console.error("Failed to listen for model events:", e);
          } finally {
            initializing = null;
          }
        })();
        return initializing;
      },
    };
  });
  return store;
}

export const modelStore = createModelStore();

export function useModelStore<T>(selector: (state: ModelState) => T): T {
  return useStore(modelStore, selector);
}
