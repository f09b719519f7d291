import { useEffect, useRef, useState } from "react";
import type { i18n as I18n } from "i18next";
import { useTranslation } from "react-i18next";
import { listen, type UnlistenFn } from "../bridge/page-api";
import { commands } from "../bindings";
import type { LanguageSources } from "../i18n/sync";
import { syncLanguage } from "../i18n/sync";
import { BAND_COUNT, BAR_COUNT, barHeight, barOpacity, smoothLevels } from "./levels";
import { CancelIcon, MicrophoneIcon, TranscribingIcon } from "./icons";

export interface RecordingOverlayProps {
  i18n: I18n;
  languageSources: LanguageSources;
}

export function RecordingOverlay({ i18n, languageSources }: RecordingOverlayProps) {
  const { t } = useTranslation();
  const [visible, setVisible] = useState(false);
  const [state, setState] = useState("recording");
  const [levels, setLevels] = useState<number[]>(() => new Array(BAR_COUNT).fill(0));
  // Kept for the page's lifetime: a new recording starts from the last levels.
  const smoothed = useRef<number[]>(new Array(BAND_COUNT).fill(0));

  useEffect(() => {
    let ended = false;
    const unlistens: UnlistenFn[] = [];
    // Show and hide take effect in arrival order, even while a show waits
    // for the language: a cancel right after a show must end hidden.
    let queue: Promise<void> = Promise.resolve();
    const inOrder = (step: () => Promise<void> | void) => {
      queue = queue.then(step).catch((e) => console.error("Overlay event failed:", e));
    };
    const subscribe = async (event: string, handler: (payload: unknown) => void) => {
      const unlisten = await listen(event, (e) => handler(e.payload));
      if (ended) unlisten();
      else unlistens.push(unlisten);
    };
    void Promise.all([
      subscribe("show-overlay", (payload) =>
        inOrder(async () => {
          await syncLanguage(i18n, languageSources);
          setState(String(payload));
          setVisible(true);
        }),
      ),
      subscribe("hide-overlay", () => inOrder(() => setVisible(false))),
      subscribe("mic-level", (payload) => {
        smoothed.current = smoothLevels(smoothed.current, Array.isArray(payload) ? payload : []);
        setLevels(smoothed.current.slice(0, BAR_COUNT));
      }),
    ]).catch((e) => console.error("Failed to listen for overlay events:", e));
    return () => {
      ended = true;
      for (const unlisten of unlistens) unlisten();
    };
  }, [i18n, languageSources]);

  const cancel = () => {
    // Not awaited: the overlay goes away through "hide-overlay".
    commands.cancelOperation().catch(() => {});
  };

  return (
    <div className={`recording-overlay${visible ? " fade-in" : ""}`} dir={i18n.dir(i18n.language)} data-state={state}>
      <div className="overlay-left overlay-icon">{state === "recording" ? <MicrophoneIcon /> : <TranscribingIcon />}</div>
      <div className="overlay-middle">
        {state === "recording" && (
          <div className="bars-container">
            {levels.map((level, i) => (
              <div key={i} className="bar" style={{ height: `${barHeight(level)}px`, opacity: barOpacity(level) }} />
            ))}
          </div>
        )}
        {state === "transcribing" && <div className="transcribing-text">{t("overlay.transcribing")}</div>}
      </div>
      <div className="overlay-right">
        {state === "recording" && (
          <button type="button" className="cancel-button" aria-label="Cancel" onClick={cancel}>
            <CancelIcon />
          </button>
        )}
      </div>
    </div>
  );
}
