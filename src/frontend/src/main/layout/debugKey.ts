import { settingsStore } from "../../stores/settingsStore";
import { isShortcutCapturing } from "../shortcuts/captureState";

/** Ctrl (or the Windows / Command key) + Shift + D. */
export function isDebugKey(e: KeyboardEvent): boolean {
  return e.shiftKey && (e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "d";
}

/** Turns debug mode over on the debug key; answers the function that removes the listener. */
export function installDebugKey(target: Window = window): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (!isDebugKey(e) || isShortcutCapturing()) return;
    e.preventDefault();
    // A record not loaded yet counts as off, so the key turns debug mode on.
    const on = settingsStore.getState().settings?.debug_mode === true;
    void settingsStore.getState().updateSetting("debug_mode", !on);
  };
  target.addEventListener("keydown", onKey);
  return () => target.removeEventListener("keydown", onKey);
}
