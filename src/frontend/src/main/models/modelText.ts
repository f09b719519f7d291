import type { i18n as I18n } from "i18next";
import type { ModelInfo } from "../../bindings";
import type { ModelState } from "../../stores/modelStore";
import type { ModelCardStatus } from "./ModelCard";

/** The download size of a model: MB below 1024, GB from there, in the page locale's number format. */
export function sizeText(sizeMb: number, locale: string): string {
  if (!Number.isFinite(sizeMb) || !(sizeMb > 0)) return "Unknown size";
  const format = (value: number, decimals: number) =>
    new Intl.NumberFormat(locale, { minimumFractionDigits: decimals, maximumFractionDigits: decimals }).format(value);
  if (sizeMb >= 1024) {
    const gb = sizeMb / 1024;
    return `${format(gb, gb < 10 ? 1 : 0)} GB`;
  }
  return `${format(sizeMb, sizeMb < 100 ? 1 : 0)} MB`;
}

/** The name the tables give a model, else its catalogue name. */
export function displayName(i18n: I18n, model: ModelInfo): string {
  const key = `onboarding.models.${model.id}.name`;
  return i18n.exists(key) ? i18n.t(key) : model.name;
}

export function displayDescription(i18n: I18n, model: ModelInfo): string {
  if (model.is_custom) return i18n.t("onboarding.customModelDescription");
  const key = `onboarding.models.${model.id}.description`;
  return i18n.exists(key) ? i18n.t(key) : model.description;
}

type StatusInputs = Pick<ModelState, "extractingModels" | "downloadingModels" | "currentModel">;

/** What a card shows for a model; the first rule that applies wins. */
export function cardStatus(model: ModelInfo, state: StatusInputs, switchingId: string | null): ModelCardStatus {
  if (state.extractingModels.has(model.id)) return "extracting";
  if (state.downloadingModels.has(model.id)) return "downloading";
  if (switchingId !== null && model.id === switchingId) return "switching";
  if (model.id === state.currentModel) return "active";
  if (model.is_downloaded) return "available";
  return "downloadable";
}

type ListInputs = Pick<ModelState, "models" | "extractingModels" | "downloadingModels" | "currentModel">;

/**
 * The Models section's two lists under a language filter ("all" or a code):
 * the models the user has (current first, then catalogue before custom) and
 * the ones left to download, both otherwise in catalogue order.
 */
export function modelLists(state: ListInputs, filter: string): { filtered: ModelInfo[]; own: ModelInfo[]; downloadable: ModelInfo[] } {
  const filtered = filter === "all" ? state.models : state.models.filter((m) => m.supported_languages.includes(filter));
  const isOwn = (m: ModelInfo) =>
    m.is_custom || m.is_downloaded || state.downloadingModels.has(m.id) || state.extractingModels.has(m.id);
  const rank = (m: ModelInfo) => (m.id === state.currentModel ? 0 : m.is_custom ? 2 : 1);
  // Array.prototype.sort is stable, so equal ranks keep list order.
  const own = filtered.filter(isOwn).sort((a, b) => rank(a) - rank(b));
  const downloadable = filtered.filter((m) => !isOwn(m));
  return { filtered, own, downloadable };
}
