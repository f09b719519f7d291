import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { commands } from "../../bindings";
import { listen, type UnlistenFn } from "../../bridge/page-api";
import { settingsStore, useSettingsStore } from "../../stores/settingsStore";
import { ResetButton, SettingRow } from "../controls";
import { usePlatform } from "../layout/platform";
import { setShortcutCapturing } from "./captureState";
import { bindingText, displayForm, keyName } from "./keys";

interface TobrinKeysEvent {
  is_key_down: boolean;
  hotkey_string: string;
}

async function logged(what: string, call: Promise<{ status: string; error?: unknown }>) {
  try {
    const answer = await call;
    if (answer.status === "error") console.error(`Failed to ${what}:`, answer.error);
  } catch (e) {
    console.error(`Failed to ${what}:`, e);
  }
}

/**
 * One shortcut row: the binding in display form, a box that records a new
 * combination when clicked, and a reset to the default. With the keyboard-hook
 * back-end the native hook records the keys; otherwise the page does, while the
 * binding is suspended so it does not fire meanwhile.
 */
export function ShortcutInput({
  shortcutId,
  disabled = false,
  dimmed = false,
}: {
  shortcutId: string;
  disabled?: boolean;
  /** Title and description faded while the box stays usable. */
  dimmed?: boolean;
}) {
  const { t, i18n } = useTranslation();
  const isLoading = useSettingsStore((s) => s.isLoading);
  const bindings = useSettingsStore((s) => s.settings?.bindings);
  const implementation = useSettingsStore((s) => s.settings?.keyboard_implementation);
  const resetting = useSettingsStore((s) => s.isUpdating[`binding_${shortcutId}`] ?? false);
  const platform = usePlatform() ?? "linux";
  const [capturing, setCapturing] = useState(false);
  const [shown, setShown] = useState<string[]>([]);
  const [combination, setCombination] = useState("");
  const box = useRef<HTMLButtonElement>(null);
  const native = implementation === "tobrin_keys";

  const binding = bindings?.[shortcutId];
  const title = t("settings.general.shortcut.title");
  const description = t("settings.general.shortcut.description");

  // Stores a recorded text; on failure tells the user and puts the previous one back.
  const store = async (text: string, previous: string) => {
    try {
      await settingsStore.getState().updateBinding(shortcutId, text);
    } catch (e) {
      toast.error(t("settings.general.shortcut.errors.set", { error: String(e) }));
      if (previous) {
        try {
          await settingsStore.getState().updateBinding(shortcutId, previous);
        } catch {
          toast.error(t("settings.general.shortcut.errors.reset"));
        }
      }
    }
  };
  const restore = async (previous: string) => {
    try {
      await settingsStore.getState().updateBinding(shortcutId, previous);
    } catch {
      toast.error(t("settings.general.shortcut.errors.restore"));
    }
  };

  // Page capture: page-wide listeners while it runs. The capture-phase
  // listeners on the window run before any of the page's own key handlers
  // and keep the recorded keys from them.
  const pageCapture = useRef<{ previous: string; held: string[]; pressed: string[] } | null>(null);
  useEffect(() => {
    if (!capturing || native) return;
    const finish = () => {
      pageCapture.current = null;
      setShortcutCapturing(false);
      setCapturing(false);
    };
    const cancel = () => {
      const state = pageCapture.current;
      if (!state) return;
      finish();
      if (state.previous) void restore(state.previous);
      else void logged("resume binding", commands.resumeBinding(shortcutId));
    };
    const onKeyDown = (e: KeyboardEvent) => {
      const state = pageCapture.current;
      if (!state) return;
      e.stopImmediatePropagation();
      if (e.repeat) {
        e.preventDefault();
        return;
      }
      if (e.key === "Escape" || e.code === "Escape") {
        e.preventDefault();
        cancel();
        return;
      }
      e.preventDefault();
      const name = keyName(e, platform);
      if (!state.held.includes(name)) state.held.push(name);
      if (!state.pressed.includes(name)) state.pressed.push(name);
      setShown([...state.pressed]);
    };
    const onKeyUp = (e: KeyboardEvent) => {
      const state = pageCapture.current;
      if (!state) return;
      e.stopImmediatePropagation();
      e.preventDefault();
      const name = keyName(e, platform);
      state.held = state.held.filter((k) => k !== name);
      if (state.held.length > 0 || state.pressed.length === 0) return;
      const text = bindingText(state.pressed);
      const previous = state.previous;
      finish();
      if (settingsStore.getState().settings?.bindings?.[shortcutId]) void store(text, previous);
    };
    const onClick = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) cancel();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("click", onClick, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("click", onClick, true);
    };
  }, [capturing, native, platform, shortcutId]);

  // Native capture: the hook reports the keys; the page only listens for Escape and clicks.
  const nativeCapture = useRef<{ previous: string; combination: string; unlisten: UnlistenFn | null; ended: boolean } | null>(null);
  const endNative = () => {
    const state = nativeCapture.current;
    if (!state || state.ended) return null;
    state.ended = true;
    nativeCapture.current = null;
    state.unlisten?.();
    void logged("stop key recording", commands.stopTobrinKeysRecording());
    setShortcutCapturing(false);
    setCapturing(false);
    return state;
  };
  useEffect(() => {
    if (!capturing || !native) return;
    const onKeyDown = (e: KeyboardEvent) => {
      e.stopImmediatePropagation();
      e.preventDefault();
      if (e.key !== "Escape") return;
      const state = endNative();
      if (state?.previous) void restore(state.previous);
    };
    const onKeyUp = (e: KeyboardEvent) => {
      e.stopImmediatePropagation();
      e.preventDefault();
    };
    const onClick = (e: MouseEvent) => {
      if (box.current && box.current.contains(e.target as Node)) return;
      const state = endNative();
      if (state?.previous) void restore(state.previous);
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("click", onClick, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("click", onClick, true);
    };
  }, [capturing, native]);

  // A row that goes away ends what it started.
  useEffect(
    () => () => {
      endNative();
      if (pageCapture.current) {
        pageCapture.current = null;
        setShortcutCapturing(false);
      }
    },
    [],
  );

  const start = async () => {
    if (capturing || disabled || !binding) return;
    const previous = binding.current_binding ?? "";
    if (native) {
      try {
        const answer = await commands.startTobrinKeysRecording(shortcutId);
        if (answer.status === "error") throw answer.error;
      } catch (e) {
        toast.error(t("settings.general.shortcut.errors.set", { error: String(e) }));
        return;
      }
      const state = { previous, combination: "", unlisten: null as UnlistenFn | null, ended: false };
      nativeCapture.current = state;
      setCombination("");
      setShortcutCapturing(true);
      setCapturing(true);
      try {
        const unlisten = await listen<TobrinKeysEvent>("tobrin-keys-event", ({ payload }) => {
          if (state.ended) return;
          if (payload.is_key_down) {
            if (payload.hotkey_string) {
              state.combination = payload.hotkey_string;
              setCombination(payload.hotkey_string);
            }
          } else if (state.combination) {
            const text = state.combination;
            endNative();
            void store(text, state.previous);
          }
        });
        if (state.ended) unlisten();
        else state.unlisten = unlisten;
      } catch (e) {
        console.error("Failed to listen for recorded keys:", e);
        endNative();
      }
      return;
    }
    void logged("suspend binding", commands.suspendBinding(shortcutId));
    pageCapture.current = { previous, held: [], pressed: [] };
    setShown([]);
    setShortcutCapturing(true);
    setCapturing(true);
  };

  if (isLoading) {
    return (
      <SettingRow title={title} description={description}>
        <span className="text-sm text-mid-gray">{t("settings.general.shortcut.loading")}</span>
      </SettingRow>
    );
  }
  if (!bindings || Object.keys(bindings).length === 0 || !binding) {
    const missing = !bindings || Object.keys(bindings).length === 0;
    return (
      <SettingRow title={title} description={missing ? description : t("settings.general.shortcut.notFound")}>
        <span className="text-sm text-mid-gray">{t("settings.general.shortcut.none")}</span>
      </SettingRow>
    );
  }

  const key = `settings.general.shortcut.bindings.${shortcutId}`;
  const name = i18n.exists(`${key}.name`) ? t(`${key}.name`) : binding.name;
  const about = i18n.exists(`${key}.description`) ? t(`${key}.description`) : binding.description;
  const recorded = native ? combination : bindingText(shown);
  const boxText = capturing ? (recorded ? displayForm(recorded) : t("settings.general.shortcut.pressKeys")) : displayForm(binding.current_binding);

  return (
    <SettingRow title={name} description={about} disabled={disabled} dimmed={dimmed}>
      <button
        ref={box}
        type="button"
        disabled={disabled}
        aria-label={name}
        aria-pressed={capturing}
        data-shortcut-id={shortcutId}
        onClick={() => void start()}
        className={`min-w-32 rounded-md border px-3 py-1 text-sm font-medium ${
          capturing ? "border-primary bg-primary/30" : "border-mid-gray/30 hover:border-primary hover:bg-primary/10"
        } disabled:cursor-not-allowed disabled:opacity-50`}
      >
        {boxText}
      </button>
      <ResetButton
        label={t("settings.general.shortcut.reset")}
        disabled={resetting || disabled}
        onClick={() => void settingsStore.getState().resetBinding(shortcutId)}
      />
    </SettingRow>
  );
}
