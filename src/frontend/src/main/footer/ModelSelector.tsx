import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings";
import { listen, type UnlistenFn } from "../../bridge/page-api";
import { modelStore, useModelStore } from "../../stores/modelStore";
import { displayDescription, displayName } from "../models/modelText";
import { DOT_CLASSES, selectorText, shownStatus, type SelectorStatus } from "./footerText";

interface ModelStateEvent {
  event_type: string;
  model_id?: string | null;
  model_name?: string | null;
  error?: string | null;
}

// How long after a finished download the selector waits before making it the model.
export const SELECT_AFTER_DOWNLOAD_MS = 500;

/** Subscribes for as long as the component lives, whether the subscription answers before or after it goes. */
function useEvent<T>(event: string, handler: (payload: T) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let live = true;
    let end: UnlistenFn | null = null;
    listen<T>(event, (e) => latest.current(e.payload))
      .then((unlisten) => (live ? (end = unlisten) : unlisten()))
      .catch((e) => console.error(`Failed to listen for ${event}:`, e));
    return () => {
      live = false;
      end?.();
    };
  }, [event]);
}

/** The footer's current model with its status dot, and the list to switch between downloaded models. */
export function ModelSelector() {
  const { t, i18n } = useTranslation();
  const models = useModelStore((s) => s.models);
  const currentModel = useModelStore((s) => s.currentModel);
  const extractingModels = useModelStore((s) => s.extractingModels);
  const downloadProgress = useModelStore((s) => s.downloadProgress);
  const [status, setStatus] = useState<SelectorStatus>("unloaded");
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (currentModel === "") {
      setStatus("none");
      return;
    }
    let live = true;
    commands
      .getTranscriptionModelStatus()
      .then((answer) => {
        if (!live || answer.status === "error") return;
        setStatus(answer.data === currentModel ? "ready" : "unloaded");
      })
      .catch(() => {
        if (!live) return;
        setStatus("error");
        setError("Failed to check model status");
      });
    return () => {
      live = false;
    };
  }, [currentModel]);

  useEvent<ModelStateEvent>("model-state-changed", (e) => {
    switch (e.event_type) {
      case "loading_started":
        setStatus("loading");
        setError(null);
        break;
      case "loading_completed":
        setStatus("ready");
        setError(null);
        setPending(null);
        break;
      case "loading_failed":
        setStatus("error");
        setError(e.error || "Failed to load model");
        setPending(null);
        break;
      case "unloaded":
        setStatus("unloaded");
        setError(null);
        break;
    }
  });

  // A model whose download finishes while no recording runs becomes the model.
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pendingTimers = timers.current;
    return () => {
      for (const timer of pendingTimers) clearTimeout(timer);
      pendingTimers.clear();
    };
  }, []);
  useEvent<string>("model-download-complete", (id) => {
    const timer = setTimeout(async () => {
      timers.current.delete(timer);
      let recording: boolean;
      try {
        recording = await commands.isRecording();
      } catch (e) {
        console.error("Failed to ask whether a recording runs:", e);
        return;
      }
      if (recording) return;
      setPending(id);
      setError(null);
      setOpen(false);
      if (!(await modelStore.getState().selectModel(id))) setPending(null);
    }, SELECT_AFTER_DOWNLOAD_MS);
    timers.current.add(timer);
  });

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  const choose = async (id: string) => {
    setPending(id);
    setError(null);
    setOpen(false);
    if (!(await modelStore.getState().selectModel(id))) {
      setPending(null);
      setStatus("error");
      setError("Failed to switch model");
    }
  };
  const onEntryKey = (id: string) => (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      void choose(id);
    }
  };

  const named = pending ?? currentModel;
  const shown = shownStatus(status, extractingModels.size, downloadProgress.size);
  const text = selectorText(i18n, { status, error, modelId: named, models, extractingModels, downloadProgress });
  const downloaded = models.filter((m) => m.is_downloaded);

  return (
    <div className="relative min-w-0" ref={root}>
      <button
        type="button"
        title={`Model status: ${text}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex max-w-64 items-center gap-2 rounded px-2 py-0.5 text-xs hover:bg-mid-gray/10"
        data-model-status={shown}
      >
        <span className={`h-2 w-2 shrink-0 rounded-full ${DOT_CLASSES[shown]}`} aria-hidden="true" />
        <span className="truncate">{text}</span>
      </button>
      {open && (
        <div
          role="listbox"
          className="absolute bottom-full left-0 z-30 mb-1 max-h-[60vh] w-72 overflow-y-auto rounded-lg border border-mid-gray/20 bg-background py-1 shadow-lg"
        >
          {downloaded.length === 0 ? (
            <p className="px-3 py-2 text-xs text-mid-gray">{t("modelSelector.noModelsAvailable")}</p>
          ) : (
            downloaded.map((m) => (
              <div
                key={m.id}
                role="option"
                tabIndex={0}
                aria-selected={m.id === named}
                onClick={() => void choose(m.id)}
                onKeyDown={onEntryKey(m.id)}
                className={`cursor-pointer px-3 py-1.5 text-xs hover:bg-mid-gray/10 ${m.id === named ? "bg-primary/15" : ""}`}
              >
                <div className="flex items-center gap-2">
                  <span className="font-medium">{displayName(i18n, m)}</span>
                  {m.is_custom && <span className="rounded bg-mid-gray/20 px-1">{t("modelSelector.custom")}</span>}
                  {m.id === named && <span className="ml-auto text-primary">{t("modelSelector.active")}</span>}
                </div>
                <div className="italic text-mid-gray">{displayDescription(i18n, m)}</div>
              </div>
            ))
          )}
        </div>
      )}
    </div>
  );
}
