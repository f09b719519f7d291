import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Copy, FileAudio, FolderOpen, Star, Trash2, X } from "lucide-react";
import { commands, type HistoryEntry } from "../../bindings";
import { messageDialog } from "../../bridge/framework";
import { listen } from "../../bridge/page-api";
import { AudioPlayer } from "./AudioPlayer";
import { dateText } from "./format";

async function logged(what: string, call: Promise<{ status: string; error?: unknown }>) {
  try {
    const answer = await call;
    if (answer.status === "error") console.error(`Failed to ${what}:`, answer.error);
  } catch (e) {
    console.error(`Failed to ${what}:`, e);
  }
}

/** A flag that turns itself off after a while; a new raise restarts the wait. */
function useTimedFlag<T>(ms: number): [T | null, (value: T) => void] {
  const [value, setValue] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const raise = useCallback(
    (next: T) => {
      clearTimeout(timer.current);
      setValue(next);
      timer.current = setTimeout(() => setValue(null), ms);
    },
    [ms],
  );
  return [value, raise];
}

const iconButton = "flex h-7 w-7 items-center justify-center rounded text-mid-gray hover:bg-mid-gray/15 hover:text-text";

/** The words every entry shows, looked up once for the whole list rather than once per entry. */
interface EntryTexts {
  locale: string;
  copyText: string;
  copyAudio: string;
  save: string;
  unsave: string;
  remove: string;
  deleteError: string;
}

function EntryBlock({ entry, texts }: { entry: HistoryEntry; texts: EntryTexts }) {
  const [copiedText, raiseCopiedText] = useTimedFlag<true>(2000);
  const [copiedAudio, raiseCopiedAudio] = useTimedFlag<true>(2000);
  const [audioError, raiseAudioError] = useTimedFlag<string>(5000);

  const copyText = async () => {
    try {
      await navigator.clipboard.writeText(entry.transcription_text);
      raiseCopiedText(true);
    } catch (e) {
      console.error("Failed to copy to clipboard:", e);
    }
  };
  const copyAudio = async () => {
    let failure: string | null = null;
    try {
      const answer = await commands.copyAudioFileToClipboard(entry.file_name);
      if (answer.status === "error") failure = String(answer.error);
    } catch (e) {
      failure = e instanceof Error ? e.message : String(e);
    }
    if (failure === null) {
      // A success clears a cross still showing from an earlier try.
      raiseAudioError("");
      raiseCopiedAudio(true);
    } else {
      console.error("Failed to copy audio to clipboard:", failure);
      raiseAudioError(failure);
    }
  };
  const remove = async () => {
    let failed = false;
    try {
      failed = (await commands.deleteHistoryEntry(entry.id)).status === "error";
    } catch (e) {
      console.error("Failed to delete history entry:", e);
      failed = true;
    }
    if (failed) {
      try {
        await messageDialog({ message: texts.deleteError, kind: "error" });
      } catch (e) {
        console.error("Failed to show the delete error:", e);
      }
    }
  };

  const audioFailed = audioError !== null && audioError !== "";
  return (
    <div className="flex flex-col gap-2 px-4 py-3 [content-visibility:auto] [contain-intrinsic-size:auto_100px]" data-entry-id={entry.id}>
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm font-medium">{dateText(entry.timestamp, texts.locale)}</span>
        <div className="flex items-center gap-1">
          <button type="button" className={iconButton} title={texts.copyText} aria-label={texts.copyText} data-copy-text={copiedText ? "copied" : "idle"} onClick={() => void copyText()}>
            {copiedText ? <Check size={16} className="text-green-500" aria-hidden="true" /> : <Copy size={16} aria-hidden="true" />}
          </button>
          <button
            type="button"
            className={iconButton}
            title={audioFailed ? audioError : texts.copyAudio}
            aria-label={texts.copyAudio}
            data-copy-audio={audioFailed ? "failed" : copiedAudio ? "copied" : "idle"}
            onClick={() => void copyAudio()}
          >
            {audioFailed ? (
              <X size={16} className="text-red-500" aria-hidden="true" />
            ) : copiedAudio ? (
              <Check size={16} className="text-green-500" aria-hidden="true" />
            ) : (
              <FileAudio size={16} aria-hidden="true" />
            )}
          </button>
          <button
            type="button"
            className={iconButton}
            title={entry.saved ? texts.unsave : texts.save}
            aria-label={entry.saved ? texts.unsave : texts.save}
            aria-pressed={entry.saved}
            onClick={() => void logged("toggle saved", commands.toggleHistoryEntrySaved(entry.id))}
          >
            <Star size={16} aria-hidden="true" className={entry.saved ? "fill-primary text-primary" : ""} />
          </button>
          <button type="button" className={iconButton} title={texts.remove} aria-label={texts.remove} onClick={() => void remove()}>
            <Trash2 size={16} aria-hidden="true" />
          </button>
        </div>
      </div>
      <p className="select-text cursor-text italic">{entry.transcription_text}</p>
      <AudioPlayer fileName={entry.file_name} />
    </div>
  );
}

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
