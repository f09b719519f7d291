import { useSyncExternalStore } from "react";
import { osPlatform } from "../../bridge/framework";
import type { OsPlatform } from "../../bridge/page-api";

// The platform is asked once per page; screens read it through the hook.
let known: OsPlatform | null = null;
let asking: Promise<OsPlatform | null> | null = null;
const watchers = new Set<() => void>();

/** The operating-system platform, asked once; none when the query fails. */
export function loadPlatform(): Promise<OsPlatform | null> {
  asking ??= osPlatform().then(
    (p) => {
      known = p;
      for (const w of watchers) w();
      return p;
    },
    (e) => {
      console.error("Failed to read the platform:", e);
      return null;
    },
  );
  return asking;
}

/** The platform once known, else null. */
export function usePlatform(): OsPlatform | null {
  return useSyncExternalStore(
    (w) => {
      watchers.add(w);
      void loadPlatform();
      return () => watchers.delete(w);
    },
    () => known,
  );
}

/** Forgets the answer: each test page starts afresh. */
export function resetPlatformForTests(): void {
  known = null;
  asking = null;
}
