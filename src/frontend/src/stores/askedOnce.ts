import { useSyncExternalStore } from "react";

/** A value the page asks the native side for once and screens read through a hook. */
export interface AskedOnce<T> {
  /** Asks on the first call; every call gets the same answer. */
  load(): Promise<T>;
  /** The answer once it came, else null. */
  use(): T | null;
  /** Forgets the answer: each test page starts afresh. */
  resetForTests(): void;
}

/** `ask` runs at most once per page; a failed query answers what `onFailure` gives. */
export function askedOnce<T>(ask: () => Promise<T>, onFailure: (e: unknown) => T): AskedOnce<T> {
  let known: T | null = null;
  let asking: Promise<T> | null = null;
  const watchers = new Set<() => void>();

  const load = () => {
    asking ??= ask()
      .catch(onFailure)
      .then((value) => {
        known = value;
        for (const w of watchers) w();
        return value;
      });
    return asking;
  };
  const watch = (w: () => void) => {
    watchers.add(w);
    void load();
    return () => {
      watchers.delete(w);
    };
  };
  const current = () => known;

  return {
    load,
    use: () => useSyncExternalStore(watch, current),
    resetForTests: () => {
      known = null;
      asking = null;
    },
  };
}
