import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { ModelInfo } from "../../bindings";
import { modelStore, useModelStore } from "../../stores/modelStore";
import { Logo } from "../Logo";
import { ModelCard, type ModelCardStatus } from "../models/ModelCard";

/** The cards of the model step: recommended first in list order, then the rest by size. */
export function onboardingModels(models: ModelInfo[]): { featured: ModelInfo[]; plain: ModelInfo[] } {
  const open = models.filter((m) => !m.is_downloaded);
  return {
    featured: open.filter((m) => m.is_recommended),
    plain: open.filter((m) => !m.is_recommended).sort((a, b) => a.size_mb - b.size_mb),
  };
}

/** Download one model; the step ends once it is downloaded, extracted and selected. */
export function ModelStep({ onComplete }: { onComplete: () => void }) {
  const { t } = useTranslation();
  const models = useModelStore((s) => s.models);
  const downloading = useModelStore((s) => s.downloadingModels);
  const extracting = useModelStore((s) => s.extractingModels);
  const progress = useModelStore((s) => s.downloadProgress);
  const stats = useModelStore((s) => s.downloadStats);
  const [pending, setPending] = useState<string | null>(null);

  // The list reloads after each download and extraction event; a load the native side is still
  // running must not be asked for again, and its answer is the one that ends the step.
  const selecting = useRef(false);

  useEffect(() => {
    if (pending === null || selecting.current) return;
    const model = models.find((m) => m.id === pending);
    if (!model?.is_downloaded || downloading.has(pending) || extracting.has(pending)) return;
    selecting.current = true;
    void modelStore
      .getState()
      .selectModel(pending)
      .then((selected) => {
        if (selected) {
          onComplete();
          return;
        }
        selecting.current = false;
        toast.error(t("onboarding.errors.selectModel"));
        setPending(null);
      });
  }, [pending, models, downloading, extracting, onComplete, t]);

  const choose = async (id: string) => {
    if (pending !== null) return;
    setPending(id);
    if (!(await modelStore.getState().downloadModel(id))) {
      toast.error(t("onboarding.downloadFailed"));
      setPending(null);
    }
  };

  const status = (id: string): ModelCardStatus =>
    extracting.has(id) ? "extracting" : downloading.has(id) ? "downloading" : "downloadable";
  const { featured, plain } = onboardingModels(models);
  const card = (m: ModelInfo, variant: "featured" | "plain") => (
    <ModelCard
      key={m.id}
      model={m}
      variant={variant}
      status={status(m.id)}
      disabled={pending !== null}
      downloadProgress={progress.get(m.id)?.percentage}
      downloadSpeed={stats.get(m.id)?.speed}
      onSelect={(id) => void choose(id)}
      onDownload={(id) => void choose(id)}
    />
  );

  return (
    <div className="flex h-screen flex-col items-center gap-4 overflow-y-auto px-6 py-8 select-none">
      <Logo width={200} />
      <p className="text-center text-sm text-mid-gray">{t("onboarding.subtitle")}</p>
      <div className="flex w-full max-w-[600px] flex-col gap-3">
        {featured.map((m) => card(m, "featured"))}
        {plain.map((m) => card(m, "plain"))}
      </div>
    </div>
  );
}
