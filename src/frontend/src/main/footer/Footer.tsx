import { useAppVersion } from "./appVersion";
import { DownloadStrip } from "./DownloadStrip";
import { ModelSelector } from "./ModelSelector";

/** The line under the main layout: the model and its downloads at the left, the version at the right. */
export function Footer() {
  const version = useAppVersion();

  return (
    <footer className="flex items-center justify-between gap-4 border-t border-mid-gray/20 px-4 py-1.5">
      <div className="flex min-w-0 items-center gap-3">
        <ModelSelector />
        <DownloadStrip />
      </div>
      <span className="shrink-0 text-xs text-mid-gray" data-version>
        {version === null ? "" : `v${version}`}
      </span>
    </footer>
  );
}
