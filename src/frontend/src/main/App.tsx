import { useCallback, useEffect, useRef, useState } from "react";
import { Toaster } from "sonner";
import type { OsPlatform } from "../bridge/page-api";
import { useTranslation } from "react-i18next";
import { settingsStore } from "../stores/settingsStore";
import { languageDirection } from "../i18n/languages";
import { loadPlatform, usePlatform } from "./layout/platform";
import { installDebugKey } from "./layout/debugKey";
import { listenForNotifications } from "./layout/notifications";
import { MainLayout } from "./layout/MainLayout";
import { afterStep, decideOnboarding, enterDone, type OnboardingState } from "./onboarding/decision";
import { PermissionStep } from "./onboarding/PermissionStep";
import { ModelStep } from "./onboarding/ModelStep";

/**
 * The main window's root: decides whether onboarding runs, then shows the
 * layout. The state only moves forward; the page never returns to onboarding.
 */
export function App() {
  const { i18n } = useTranslation();
  const platform = usePlatform();
  const [state, setState] = useState<OnboardingState | null>(null);
  // The platform as the decision saw it; "unknown" when the query failed.
  const [stepPlatform, setStepPlatform] = useState<OsPlatform | "unknown">("unknown");
  const hasModels = useRef(false);
  const decided = useRef(false);
  const doneOnce = useRef(false);
  const platformRef = useRef(platform);
  platformRef.current = platform;

  useEffect(() => {
    if (settingsStore.getState().isLoading) void settingsStore.getState().initialize();
    let end: (() => void) | null = null;
    let gone = false;
    listenForNotifications(i18n, () => platformRef.current).then(
      (unlisten) => (gone ? unlisten() : (end = unlisten)),
      (e) => console.error("Failed to listen for notifications:", e),
    );
    const removeKey = installDebugKey();
    if (!decided.current) {
      decided.current = true;
      void loadPlatform()
        .then(async (p) => {
          const d = await decideOnboarding(p);
          hasModels.current = d.hasModels;
          setStepPlatform(p ?? "unknown");
          setState(d.state);
        });
    }
    return () => {
      gone = true;
      end?.();
      removeKey();
    };
  }, [i18n]);

  useEffect(() => {
    const sync = (code: string) => {
      document.documentElement.lang = code;
      document.documentElement.dir = languageDirection(code);
    };
    sync(i18n.language);
    i18n.on("languageChanged", sync);
    return () => i18n.off("languageChanged", sync);
  }, [i18n]);

  useEffect(() => {
    if (state !== "done" || doneOnce.current) return;
    doneOnce.current = true;
    const s = settingsStore.getState();
    void enterDone(() => Promise.all([s.refreshAudioDevices(), s.refreshOutputDevices()]));
  }, [state]);

  const permissionDone = useCallback(
    () => setState((s) => (s === "accessibility" ? afterStep("accessibility", hasModels.current) : s)),
    [],
  );
  const modelDone = useCallback(() => setState((s) => (s === "model" ? "done" : s)), []);

  return (
    <>
      {state === "accessibility" && <PermissionStep platform={stepPlatform} onComplete={permissionDone} />}
      {state === "model" && <ModelStep onComplete={modelDone} />}
      {state === "done" && <MainLayout />}
      <Toaster position="bottom-right" theme="system" visibleToasts={3} duration={4000} richColors />
    </>
  );
}
