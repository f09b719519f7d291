import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { FolderOpen } from "lucide-react";
import { commands, type HistoryEntry } from "../../bindings";
import { listen } from "../../bridge/page-api";
import { EntryBlock, logged, type EntryTexts } from "./EntryBlock";

export function HistorySection() {
  const { t, i18n } = useTranslation();
  const texts = useMemo<EntryTexts>(
    () => ({
      locale: i18n.language,
      copyText: t("settings.history.copyToClipboard"),
      copyAudio: t("settings.history.copyAudioToClipboard"),
      save: t("settings.history.save"),
      unsave: t("settings.history.unsave"),
      remove: t("settings.history.delete"),
      deleteError: t("settings.history.deleteError"),
    }),
    [t, i18n.language],
  );
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    const load = async () => {
      try {
        const answer = await commands.getHistoryEntries();
        if (answer.status === "error") throw answer.error;
        if (live) setEntries(answer.data);
      } catch (e) {
        console.error("Failed to load history entries:", e);
      } finally {
        if (live) setLoading(false);
      }
    };
    void load();
    let unlisten: (() => void) | null = null;
    listen("history-updated", () => {
      console.log("History updated, reloading entries...");
      void load();
    })
      .then((end) => {
        if (live) unlisten = end;
        else end();
      })
      .catch((e) => console.error("Failed to listen for history updates:", e));
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  return (
    <div className="flex w-full flex-col gap-2">
      <div className="flex items-center justify-between">
        <h2 className="text-xs font-medium uppercase tracking-wide text-mid-gray">{t("settings.history.title")}</h2>
        <button
          type="button"
          onClick={() => void logged("open recordings folder", commands.openRecordingsFolder())}
          className="flex items-center gap-1.5 rounded-md border border-mid-gray/20 px-2 py-1 text-sm hover:bg-mid-gray/10"
        >
          <FolderOpen size={14} aria-hidden="true" />
          {t("settings.history.openFolder")}
        </button>
      </div>
      <div className="rounded-lg border border-mid-gray/20">
        {loading ? (
          <p className="px-4 py-3 text-sm text-mid-gray">{t("settings.history.loading")}</p>
        ) : entries.length === 0 ? (
          <p className="px-4 py-3 text-sm text-mid-gray">{t("settings.history.empty")}</p>
        ) : (
          <div className="divide-y divide-mid-gray/20">
            {entries.map((entry) => (
              <EntryBlock key={entry.id} entry={entry} texts={texts} />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
