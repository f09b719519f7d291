import { useModelStore } from "../../stores/modelStore";
import { clampPercent } from "./footerText";

/** Progress of the running downloads beside the model selector. */
export function DownloadStrip() {
  const downloadProgress = useModelStore((s) => s.downloadProgress);
  const downloadStats = useModelStore((s) => s.downloadStats);
  const records = [...downloadProgress.values()];
  if (records.length === 0) return null;

  if (records.length === 1) {
    const [record] = records;
    const percent = clampPercent(record.percentage);
    const speed = downloadStats.get(record.model_id)?.speed ?? 0;
    return (
      <div className="flex items-center gap-2 text-xs text-mid-gray" data-download-strip="single">
        <div className="h-1.5 w-24 overflow-hidden rounded-full bg-mid-gray/20" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(percent)}>
          <div className="h-full rounded-full bg-primary transition-all" style={{ width: `${percent}%` }} />
        </div>
        <span className="tabular-nums">{speed > 0 ? `${speed.toFixed(1)}MB/s` : "Downloading..."}</span>
      </div>
    );
  }

  return (
    <div className="flex items-center gap-2 text-xs text-mid-gray" data-download-strip="multiple">
      <div className="flex gap-1">
        {records.map((r) => {
          const percent = clampPercent(r.percentage);
          return (
            <div key={r.model_id} className="h-1.5 w-8 overflow-hidden rounded-full bg-mid-gray/20" title={`${Math.round(percent)}%`} role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(percent)}>
              <div className="h-full rounded-full bg-primary" style={{ width: `${percent}%` }} />
            </div>
          );
        })}
      </div>
      <span>{records.length} downloading...</span>
    </div>
  );
}
