import { memo, useCallback, useEffect, useRef, useState } from "react";
import { commands, type HistoryEntry } from "../../bindings";
import { messageDialog } from "../../bridge/framework";
import { AudioPlayer } from "./AudioPlayer";
import { dateText } from "./format";
import { iconClass, type IconName } from "./historyIcons";

/** The words every entry shows, looked up once for the whole list rather than once per entry. */
export interface EntryTexts {
  locale: string;
  copyText: string;
  copyAudio: string;
  save: string;
  unsave: string;
  remove: string;
  deleteError: string;
}

export async function logged(what: string, call: Promise<{ status: string; error?: unknown }>) {
  try {
    const answer = await call;
    if (answer.status === "error") console.error(`Failed to ${what}:`, answer.error);
  } catch (e) {
    console.error(`Failed to ${what}:`, e);
  }
}

interface Flags {
  copiedText: boolean;
  copiedAudio: boolean;
  /** The failed audio copy's error text, or null. */
  audioError: string | null;
}

const NO_FLAGS: Flags = { copiedText: false, copiedAudio: false, audioError: null };

/**
 * The entry's passing marks: a raise shows a mark and, given a time, takes it
 * down again after it; a new raise of the same mark ends the earlier wait. One
 * hook for all of them, since a long list has a thousand entries.
 */
function useTimedFlags(): [Flags, <K extends keyof Flags>(key: K, value: Flags[K], ms?: number) => void] {
  const [flags, setFlags] = useState(NO_FLAGS);
  const timers = useRef<Partial<Record<keyof Flags, ReturnType<typeof setTimeout>>>>({});
  useEffect(() => () => Object.values(timers.current).forEach(clearTimeout), []);
  const raise = useCallback(<K extends keyof Flags>(key: K, value: Flags[K], ms?: number) => {
    clearTimeout(timers.current[key]);
    setFlags((f) => ({ ...f, [key]: value }));
    if (ms !== undefined) timers.current[key] = setTimeout(() => setFlags((f) => ({ ...f, [key]: NO_FLAGS[key] })), ms);
  }, []);
  return [flags, raise];
}

const iconButtonBase = "flex h-7 w-7 items-center justify-center rounded text-mid-gray hover:bg-mid-gray/15 hover:text-text";

/** An action button's classes: it draws its own icon, in `tone` when given (else the button's colour). */
const iconButton = (icon: IconName, tone = "") => `${iconButtonBase} ${iconClass(icon)} ${tone}`;

function EntryBlockView({ entry, texts }: { entry: HistoryEntry; texts: EntryTexts }) {
  const [{ copiedText, copiedAudio, audioError }, raise] = useTimedFlags();

  const copyText = async () => {
    try {
      await navigator.clipboard.writeText(entry.transcription_text);
      raise("copiedText", true, 2000);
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
      raise("audioError", null);
      raise("copiedAudio", true, 2000);
    } else {
      console.error("Failed to copy audio to clipboard:", failure);
      raise("audioError", failure, 5000);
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
  const starTitle = entry.saved ? texts.unsave : texts.save;
  // One grid for the whole block (date and buttons on the first line, text and
  // player across it): fewer boxes per entry than nested rows.
  return (
    <div
      className="grid grid-cols-[1fr_repeat(4,auto)] items-center gap-x-1 gap-y-2 px-4 py-3 [content-visibility:auto] [contain-intrinsic-size:auto_100px]"
      data-entry-id={entry.id}
    >
      <span className="mr-1 text-sm font-medium">{dateText(entry.timestamp, texts.locale)}</span>
      <button
        type="button"
        className={copiedText ? iconButton("check", "before:text-green-500") : iconButton("copy")}
        title={texts.copyText}
        aria-label={texts.copyText}
        data-copy-text={copiedText ? "copied" : "idle"}
        onClick={() => void copyText()}
      />
      <button
        type="button"
        className={audioFailed ? iconButton("x", "before:text-red-500") : copiedAudio ? iconButton("check", "before:text-green-500") : iconButton("file-audio")}
        title={audioFailed ? audioError : texts.copyAudio}
        aria-label={texts.copyAudio}
        data-copy-audio={audioFailed ? "failed" : copiedAudio ? "copied" : "idle"}
        onClick={() => void copyAudio()}
      />
      <button
        type="button"
        className={entry.saved ? iconButton("star-filled", "before:text-primary") : iconButton("star")}
        title={starTitle}
        aria-label={starTitle}
        aria-pressed={entry.saved}
        onClick={() => void logged("toggle saved", commands.toggleHistoryEntrySaved(entry.id))}
      />
      <button type="button" className={iconButton("trash")} title={texts.remove} aria-label={texts.remove} onClick={() => void remove()} />
      <p className="col-span-full select-text cursor-text italic">{entry.transcription_text}</p>
      <AudioPlayer fileName={entry.file_name} className="col-span-full" />
    </div>
  );
}

/** Whether a reloaded entry shows the same as before, so that its block need not be drawn again. */
export function sameEntry(a: HistoryEntry, b: HistoryEntry): boolean {
  return (
    a.id === b.id &&
    a.file_name === b.file_name &&
    a.timestamp === b.timestamp &&
    a.saved === b.saved &&
    a.transcription_text === b.transcription_text
  );
}

/** One history entry: date, actions, text and player. A reload redraws only the entries that changed. */
export const EntryBlock = memo(
  EntryBlockView,
  (before, after) => before.texts === after.texts && sameEntry(before.entry, after.entry),
);
