import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import { ask } from "../../bridge/framework";
import { modelStore, useModelStore } from "../../stores/modelStore";
import type { ModelInfo } from "../../bindings";
import { LanguageFilter } from "./LanguageFilter";
import { ModelCard } from "./ModelCard";
import { cardStatus, modelLists } from "./modelText";

export function ModelsSection() {
  const { t } = useTranslation();
  const models = useModelStore((s) => s.models);
  const currentModel = useModelStore((s) => s.currentModel);
  const downloadingModels = useModelStore((s) => s.downloadingModels);
  const extractingModels = useModelStore((s) => s.extractingModels);
  const downloadProgress = useModelStore((s) => s.downloadProgress);
  const downloadStats = useModelStore((s) => s.downloadStats);
  const loading = useModelStore((s) => s.loading);
  const [switchingId, setSwitchingId] = useState<string | null>(null);
  const [filter, setFilter] = useState("all");

  const { filtered, own, downloadable } = useMemo(
    () => modelLists({ models, currentModel, downloadingModels, extractingModels }, filter),
    [models, currentModel, downloadingModels, extractingModels, filter],
  );

  if (loading) {
    return (
      <div className="flex justify-center py-16" role="status" aria-label={t("common.loading")}>
        <LoaderCircle className="animate-spin text-primary" size={32} aria-hidden="true" />
      </div>
    );
  }

  const store = modelStore.getState;
  const select = async (id: string) => {
    setSwitchingId(id);
    try {
      await store().selectModel(id);
    } finally {
      setSwitchingId(null);
    }
  };
  const download = (id: string) => void store().downloadModel(id);
  const cancel = (id: string) => void store().cancelDownload(id);
  const remove = async (id: string) => {
    const modelName = models.find((m) => m.id === id)?.name ?? id;
    const key = id === currentModel ? "settings.models.deleteActiveConfirm" : "settings.models.deleteConfirm";
    try {
      const yes = await ask({ message: t(key, { modelName }), title: t("settings.models.deleteTitle"), kind: "warning" });
      if (yes) await store().deleteModel(id);
    } catch (e) {
      console.error("Failed to delete model:", e);
    }
  };

  const card = (model: ModelInfo) => (
    <ModelCard
      key={model.id}
      model={model}
      status={cardStatus(model, { currentModel, downloadingModels, extractingModels }, switchingId)}
      showRecommended={false}
      downloadProgress={downloadProgress.get(model.id)?.percentage}
      downloadSpeed={downloadStats.get(model.id)?.speed}
      onSelect={(id) => void select(id)}
      onDownload={download}
      onCancel={cancel}
      onDelete={(id) => void remove(id)}
    />
  );

  const filterButton = <LanguageFilter value={filter} onChange={setFilter} />;

  return (
    <div className="flex w-full flex-col gap-4">
      <div>
        <h1 className="text-xl font-semibold">{t("settings.models.title")}</h1>
        <p className="text-sm text-mid-gray">{t("settings.models.description")}</p>
      </div>
      {filtered.length === 0 ? (
        // The filter stays in reach, so the user can widen it again here.
        <>
          <div className="flex justify-end">{filterButton}</div>
          <p className="py-8 text-center text-sm text-mid-gray">{t("settings.models.noModelsMatch")}</p>
        </>
      ) : (
        <>
          <div className="flex items-center justify-between">
            <h2 className="text-xs font-medium uppercase tracking-wide text-mid-gray">{t("settings.models.yourModels")}</h2>
            {filterButton}
          </div>
          <div className="flex flex-col gap-3">{own.map(card)}</div>
          {downloadable.length > 0 && (
            <>
              <h2 className="text-xs font-medium uppercase tracking-wide text-mid-gray">{t("settings.models.availableModels")}</h2>
              <div className="flex flex-col gap-3">{downloadable.map(card)}</div>
            </>
          )}
        </>
      )}
    </div>
  );
}
