import type { i18n as I18n } from "i18next";
import type { ModelInfo } from "../../bindings";
import type { DownloadProgress } from "../../stores/wire";
import { displayName } from "../models/modelText";

export type SelectorStatus = "ready" | "loading" | "downloading" | "extracting" | "error" | "unloaded" | "none";

export const clampPercent = (value: number) => Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0));

/** Extraction first, then any download, else the model's own status. */
export function shownStatus(status: SelectorStatus, extracting: number, downloads: number): SelectorStatus {
  if (extracting > 0) return "extracting";
  if (downloads > 0) return "downloading";
  return status;
}

export const DOT_CLASSES: Record<SelectorStatus, string> = {
  ready: "bg-green-500",
  loading: "bg-yellow-500 animate-pulse",
  downloading: "bg-primary animate-pulse",
  extracting: "bg-orange-500 animate-pulse",
  error: "bg-red-500",
  unloaded: "bg-mid-gray/60",
  none: "bg-red-500",
};

export interface SelectorInputs {
  status: SelectorStatus;
  error: string | null;
  /** The model the selector names: the one being switched to, else the current one. */
  modelId: string;
  models: ModelInfo[];
  extractingModels: Set<string>;
  downloadProgress: Map<string, DownloadProgress>;
}

/** The text beside the dot. */
export function selectorText(i18n: I18n, s: SelectorInputs): string {
  const t = i18n.t.bind(i18n);
  const nameOf = (id: string) => {
    const model = s.models.find((m) => m.id === id);
    return model ? displayName(i18n, model) : null;
  };
  if (s.extractingModels.size === 1) {
    const [id] = s.extractingModels;
    const name = nameOf(id);
    return name ? t("modelSelector.extracting", { modelName: name }) : t("modelSelector.extractingGeneric").replace(/\.\.\.$|…$/, "");
  }
  if (s.extractingModels.size > 1) return t("modelSelector.extractingMultiple", { count: s.extractingModels.size });
  if (s.downloadProgress.size === 1) {
    const [progress] = s.downloadProgress.values();
    return t("modelSelector.downloading", { percentage: Math.round(clampPercent(progress.percentage)) });
  }
  if (s.downloadProgress.size > 1) return t("modelSelector.downloadingMultiple", { count: s.downloadProgress.size });
  const name = nameOf(s.modelId);
  switch (s.status) {
    case "ready":
      return name ?? t("modelSelector.modelReady");
    case "loading":
      return name ? t("modelSelector.loading", { modelName: name }) : t("modelSelector.loadingGeneric");
    case "error":
      return s.error || t("modelSelector.modelError");
    case "unloaded":
      return name ?? t("modelSelector.modelUnloaded");
    case "none":
      return t("modelSelector.noModelDownloadRequired");
    default:
      return name ?? "";
  }
}
