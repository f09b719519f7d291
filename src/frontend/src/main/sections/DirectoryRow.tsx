import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Result } from "../../bindings";
import { SettingRow } from "../controls";

type Loaded = { state: "pending" } | { state: "error"; error: string } | { state: "ok"; path: string };

/** A folder's path, selectable, with a button that opens it. */
export function DirectoryRow({
  titleKey,
  descriptionKey,
  load,
  open,
  fallbackError,
}: {
  titleKey: string;
  descriptionKey: string;
  load: () => Promise<Result<string, string>>;
  open: () => Promise<Result<null, string>>;
  fallbackError: string;
}) {
  const { t } = useTranslation();
  const [dir, setDir] = useState<Loaded>({ state: "pending" });
  useEffect(() => {
    let stale = false;
    load().then(
      (answer) => {
        if (stale) return;
        setDir(answer.status === "ok" ? { state: "ok", path: answer.data } : { state: "error", error: answer.error });
      },
      (e) => !stale && setDir({ state: "error", error: (e instanceof Error && e.message) || fallbackError }),
    );
    return () => {
      stale = true;
    };
  }, [load, fallbackError]);

  const openIt = async () => {
    try {
      const answer = await open();
      if (answer.status === "error") console.error("Failed to open the folder:", answer.error);
    } catch (e) {
      console.error("Failed to open the folder:", e);
    }
  };

  return (
    <SettingRow title={t(titleKey)} description={t(descriptionKey)} layout="stacked">
      {dir.state === "pending" && <div className="h-8 animate-pulse rounded-md bg-mid-gray/20" aria-busy="true" />}
      {dir.state === "error" && (
        <div role="alert" className="rounded-md border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-600">
          {t("errors.loadDirectory", { error: dir.error })}
        </div>
      )}
      {dir.state === "ok" && (
        <div className="flex items-center gap-2">
          <code className="min-w-0 flex-1 rounded-md border border-mid-gray/20 bg-mid-gray/10 px-3 py-1.5 font-mono text-xs break-all select-text">
            {dir.path}
          </code>
          <button
            type="button"
            disabled={dir.path === ""}
            onClick={() => void openIt()}
            className="cursor-pointer rounded-md border border-mid-gray/30 px-3 py-1.5 text-sm hover:border-primary disabled:cursor-not-allowed disabled:opacity-50"
          >
            {t("common.open")}
          </button>
        </div>
      )}
    </SettingRow>
  );
}
