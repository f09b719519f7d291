import { useSyncExternalStore } from "react";
import { appVersion } from "../../bridge/framework";

// Shown when the framework cannot tell the version.
export const FALLBACK_VERSION = "0.1.2";

// Asked once when the page starts, so that the footer has it from its first
// drawing instead of filling it in a moment after the layout appears.
let known: string | null = null;
let asking: Promise<string> | null = null;
const watchers = new Set<() => void>();

/** The application's version text, asked once per page; the fallback when the query fails. */
export function loadAppVersion(): Promise<string> {
  asking ??= appVersion()
    .catch((e: unknown) => {
      console.error("Failed to read the version:", e);
      return FALLBACK_VERSION;
    })
    .then((version) => {
      known = version;
      for (const w of watchers) w();
      return version;
    });
  return asking;
}

function watch(w: () => void) {
  watchers.add(w);
  void loadAppVersion();
  return () => {
    watchers.delete(w);
  };
}

const current = () => known;

/** The version text once answered, else null. */
export function useAppVersion(): string | null {
  return useSyncExternalStore(watch, current);
}

/** Forgets the answer: each test page starts afresh. */
export function resetAppVersionForTests(): void {
  known = null;
  asking = null;
}
