import type { KeyboardEvent, MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { Check, Download, Globe, Languages, LoaderCircle, Trash2 } from "lucide-react";
import type { ModelInfo } from "../../bindings";
import { languageLabel } from "./languages";
import { displayDescription, displayName, sizeText } from "./modelText";

export type ModelCardStatus = "downloadable" | "available" | "active" | "switching" | "downloading" | "extracting";

export interface ModelCardProps {
  model: ModelInfo;
  status: ModelCardStatus;
  variant?: "featured" | "plain";
  disabled?: boolean;
  /** 0–100, from the model store's downloadProgress. */
  downloadProgress?: number;
  /** MB/s, from the model store's downloadStats. */
  downloadSpeed?: number;
  /** Defaults to true. */
  showRecommended?: boolean;
  onSelect?: (modelId: string) => void;
  onDownload?: (modelId: string) => void;
  onDelete?: (modelId: string) => void;
  onCancel?: (modelId: string) => void;
}

const clampPercent = (value: number | undefined) => Math.min(100, Math.max(0, Number.isFinite(value) ? (value as number) : 0));

function ScoreBar({ label, score }: { label: string; score: number }) {
  const width = Math.min(100, Math.max(0, score * 100));
  return (
    <div className="flex items-center gap-2 text-xs text-mid-gray">
      <div className="h-1.5 w-16 overflow-hidden rounded-full bg-mid-gray/20">
        <div className="h-full rounded-full bg-primary" style={{ width: `${width}%` }} data-score={label} />
      </div>
      <span>{label}</span>
    </div>
  );
}

export function ModelCard({
  model,
  status,
  variant = "plain",
  disabled = false,
  downloadProgress,
  downloadSpeed,
  showRecommended = true,
  onSelect,
  onDownload,
  onDelete,
  onCancel,
}: ModelCardProps) {
  const { t, i18n } = useTranslation();
  const name = displayName(i18n, model);
  const actionable = (status === "available" || status === "active" || status === "downloadable") && !disabled;
  const dimmed = disabled && (status === "available" || status === "active" || status === "downloadable");

  const act = () => {
    if (!actionable) return;
    if (status === "downloadable" && onDownload) onDownload(model.id);
    else onSelect?.(model.id);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Enter" && e.target === e.currentTarget) {
      e.preventDefault();
      act();
    }
  };
  // The card's own buttons act without choosing the card.
  const own = (action: (id: string) => void) => (e: MouseEvent) => {
    e.stopPropagation();
    action(model.id);
  };

  const frame =
    status === "active"
      ? "border-primary/50 bg-primary/10"
      : variant === "featured"
        ? "border-primary/25 bg-primary/5"
        : "border-mid-gray/20";
  const percent = clampPercent(downloadProgress);
  const languages = model.supported_languages;

  return (
    <div
      data-model-id={model.id}
      data-status={status}
      role="group"
      aria-label={name}
      tabIndex={actionable ? 0 : undefined}
      onClick={act}
      onKeyDown={onKeyDown}
      className={`flex flex-col gap-2 rounded-xl border-2 p-4 text-left transition-colors ${frame} ${
        actionable ? "cursor-pointer hover:border-primary/50 hover:bg-primary/5" : ""
      } ${dimmed ? "opacity-50" : ""}`}
    >
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="text-base font-semibold">{name}</h3>
        {showRecommended && model.is_recommended && (
          <span className="rounded-full bg-primary/20 px-2 text-xs text-primary">{t("onboarding.recommended")}</span>
        )}
        {status === "active" && (
          <span className="flex items-center gap-1 rounded-full bg-primary px-2 text-xs text-white">
            <Check size={12} aria-hidden="true" />
            {t("modelSelector.active")}
          </span>
        )}
        {model.is_custom && <span className="rounded-full bg-mid-gray/20 px-2 text-xs">{t("modelSelector.custom")}</span>}
        {status === "switching" && (
          <span className="flex items-center gap-1 text-xs text-primary">
            <LoaderCircle size={12} className="animate-spin" aria-hidden="true" />
            {t("modelSelector.switching")}
          </span>
        )}
      </div>
      <p className="text-sm text-mid-gray">{displayDescription(i18n, model)}</p>

      {(model.accuracy_score > 0 || model.speed_score > 0) && (
        <div className="flex gap-4">
          <ScoreBar label={t("onboarding.modelCard.accuracy")} score={model.accuracy_score} />
          <ScoreBar label={t("onboarding.modelCard.speed")} score={model.speed_score} />
        </div>
      )}

      <div className="flex flex-wrap items-center gap-3 text-xs text-mid-gray">
        {languages.length > 0 &&
          (languages.length === 1 ? (
            <span className="flex items-center gap-1" title={t("modelSelector.capabilities.singleLanguage")}>
              <Globe size={12} aria-hidden="true" />
              {t("modelSelector.capabilities.languageOnly", { language: languageLabel(languages[0]) })}
            </span>
          ) : (
            <span className="flex items-center gap-1" title={t("modelSelector.capabilities.languageSelection")}>
              <Globe size={12} aria-hidden="true" />
              {t("modelSelector.capabilities.multiLanguage")}
            </span>
          ))}
        {model.supports_translation && (
          <span className="flex items-center gap-1" title={t("modelSelector.capabilities.translation")}>
            <Languages size={12} aria-hidden="true" />
            {t("modelSelector.capabilities.translate")}
          </span>
        )}
        {status === "downloadable" && (
          <span className="flex items-center gap-1">
            <Download size={12} aria-hidden="true" />
            {sizeText(model.size_mb, i18n.language)}
          </span>
        )}
        {onDelete && (status === "available" || status === "active") && (
          <button
            type="button"
            className="ml-auto flex items-center gap-1 rounded px-2 py-0.5 text-red-500 hover:bg-red-500/10"
            title={t("modelSelector.deleteModel", { modelName: name })}
            onClick={own(onDelete)}
          >
            <Trash2 size={12} aria-hidden="true" />
            {t("common.delete")}
          </button>
        )}
      </div>

      {status === "downloading" && (
        <div className="flex flex-col gap-1">
          <div
            className="h-1.5 w-full overflow-hidden rounded-full bg-mid-gray/20"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(percent)}
          >
            <div className="h-full rounded-full bg-primary transition-all" style={{ width: `${percent}%` }} />
          </div>
          <div className="flex items-center gap-3 text-xs text-mid-gray">
            <span>{t("modelSelector.downloading", { percentage: Math.round(percent) })}</span>
            {downloadSpeed !== undefined && downloadSpeed > 0 && (
              <span>{t("modelSelector.downloadSpeed", { speed: downloadSpeed.toFixed(1) })}</span>
            )}
            {onCancel && (
              <button
                type="button"
                className="ml-auto rounded px-2 py-0.5 text-red-500 hover:bg-red-500/10"
                aria-label={t("modelSelector.cancelDownload")}
                onClick={own(onCancel)}
              >
                {t("modelSelector.cancel")}
              </button>
            )}
          </div>
        </div>
      )}

      {status === "extracting" && (
        <div className="flex flex-col gap-1">
          <div className="h-1.5 w-full animate-pulse rounded-full bg-primary" />
          <span className="text-xs text-mid-gray">{t("modelSelector.extractingGeneric")}</span>
        </div>
      )}
    </div>
  );
}
