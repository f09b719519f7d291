import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Check, Loader2, Mic } from "lucide-react";
import { commands } from "../../bindings";
import type { OsPlatform } from "../../bridge/page-api";
import { settingsStore } from "../../stores/settingsStore";
import { Logo } from "../Logo";
import { COMPLETE_AFTER_MS, FAILED_CHECK_LIMIT, microphoneAccessGranted, POLL_MS } from "./permissionCheck";

type MicState = "checking" | "needed" | "waiting" | "granted";

/**
 * Microphone access. Only Windows has a check here; elsewhere the step ends at
 * once. Once access is seen, "All set!" shows until the device lists have
 * answered and 300 ms more have passed.
 */
export function PermissionStep({ platform, onComplete }: { platform: OsPlatform | "unknown"; onComplete: () => void }) {
  const { t } = useTranslation();
  const [mic, setMic] = useState<MicState>("checking");
  const poll = useRef<ReturnType<typeof setInterval> | null>(null);
  const finish = useRef<ReturnType<typeof setTimeout> | null>(null);
  const failures = useRef(0);
  const left = useRef(false);
  const done = useRef(onComplete);
  done.current = onComplete;

  const stopPolling = () => {
    if (poll.current !== null) clearInterval(poll.current);
    poll.current = null;
  };

  const grant = () => {
    stopPolling();
    setMic("granted");
    const s = settingsStore.getState();
    void Promise.all([s.refreshAudioDevices(), s.refreshOutputDevices()]).then(() => {
      if (left.current) return;
      finish.current = setTimeout(() => done.current(), COMPLETE_AFTER_MS);
    });
  };

  useEffect(() => {
    left.current = false;
    if (platform !== "windows") {
      done.current();
      return;
    }
    let stale = false;
    microphoneAccessGranted()
      .catch((e) => {
        console.warn("Failed to check microphone permission:", e);
        return true;
      })
      .then((granted) => {
        if (stale) return;
        if (granted) grant();
        else setMic("needed");
      });
    return () => {
      stale = true;
      left.current = true;
      stopPolling();
      if (finish.current !== null) clearTimeout(finish.current);
    };
    // The step runs once per platform.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [platform]);

  const startPolling = () => {
    if (poll.current !== null) return;
    poll.current = setInterval(() => {
      microphoneAccessGranted().then(
        (granted) => {
          if (left.current || poll.current === null) return;
          failures.current = 0;
          if (granted) grant();
        },
        (e) => {
          if (left.current || poll.current === null) return;
          failures.current += 1;
          console.warn("Failed to check microphone permission:", e);
          if (failures.current >= FAILED_CHECK_LIMIT) {
            stopPolling();
            toast.error(t("onboarding.permissions.errors.checkFailed"));
          }
        },
      );
    }, POLL_MS);
  };

  const openSettings = async () => {
    let failed = false;
    try {
      failed = (await commands.openMicrophonePrivacySettings()).status === "error";
    } catch {
      failed = true;
    }
    if (failed) {
      toast.error(t("onboarding.permissions.errors.requestFailed"));
      return;
    }
    setMic("waiting");
    startPolling();
  };

  if (platform !== "windows" || mic === "checking") {
    return (
      <div className="flex h-screen items-center justify-center" role="status" aria-busy="true">
        <Loader2 className="animate-spin text-primary" size={32} aria-hidden />
      </div>
    );
  }

  if (mic === "granted") {
    return (
      <div className="flex h-screen flex-col items-center justify-center gap-4" role="status">
        <span className="flex h-14 w-14 items-center justify-center rounded-full bg-green-500 text-white">
          <Check size={32} aria-hidden />
        </span>
        <p className="text-lg font-medium">{t("onboarding.permissions.allGranted")}</p>
      </div>
    );
  }

  return (
    <div className="flex h-screen flex-col items-center justify-center gap-4 px-8 select-none">
      <Logo width={200} />
      <h1 className="text-xl font-semibold">{t("onboarding.permissions.title")}</h1>
      <p className="text-center text-sm text-mid-gray">{t("onboarding.permissions.description")}</p>
      <div className="flex w-full max-w-md items-center gap-4 rounded-lg border border-mid-gray/20 p-4">
        <Mic size={24} aria-hidden className="shrink-0 text-primary" />
        <div className="flex-1">
          <h2 className="text-sm font-medium">{t("onboarding.permissions.microphone.title")}</h2>
          <p className="text-xs text-mid-gray">{t("onboarding.permissions.microphone.description")}</p>
        </div>
        {mic === "waiting" ? (
          <span className="flex items-center gap-2 text-sm text-mid-gray">
            <Loader2 size={16} className="animate-spin" aria-hidden />
            {t("onboarding.permissions.waiting")}
          </span>
        ) : (
          <button
            type="button"
            onClick={() => void openSettings()}
            className="cursor-pointer rounded-md bg-control px-3 py-1.5 text-sm text-white hover:opacity-90"
          >
            {t("accessibility.openSettings")}
          </button>
        )}
      </div>
    </div>
  );
}
