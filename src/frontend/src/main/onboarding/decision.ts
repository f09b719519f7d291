import { commands } from "../../bindings";
import type { OsPlatform } from "../../bridge/page-api";

export type OnboardingState = "accessibility" | "model" | "done";

export interface Decision {
  state: OnboardingState;
  hasModels: boolean;
}

/**
 * Where the main page starts. Without a model the user passes the permission
 * step and then the model step; with one, only a denied Windows consent holds
 * them at the permission step (and brings the window up, which may have
 * started hidden).
 */
export async function decideOnboarding(platform: OsPlatform | null): Promise<Decision> {
  let answer;
  try {
    answer = await commands.hasAnyModelsAvailable();
  } catch (e) {
    console.error("Failed to check for models:", e);
    return { state: "accessibility", hasModels: false };
  }
  if (answer.status !== "ok" || answer.data !== true) return { state: "accessibility", hasModels: false };
  if (platform === "windows") {
    try {
      const status = await commands.getWindowsMicrophonePermissionStatus();
      if (status.supported && status.overall_access === "denied") {
        const shown = await commands.showMainWindowCommand().catch((e: unknown) => ({ status: "error", error: e }));
        if (shown.status === "error") console.error("Failed to show the main window:", shown.error);
        return { state: "accessibility", hasModels: true };
      }
    } catch (e) {
      console.error("Failed to read the microphone permission:", e);
    }
  }
  return { state: "done", hasModels: true };
}

/** The state after a step completes: forward only. */
export function afterStep(step: OnboardingState, hasModels: boolean): OnboardingState {
  if (step === "accessibility") return hasModels ? "done" : "model";
  return "done";
}

/** Work done once on reaching "done": input simulator, shortcuts and device lists. */
export async function enterDone(refreshDevices: () => Promise<unknown>): Promise<void> {
  const start = async (name: string, call: () => Promise<{ status: string; error?: unknown }>) => {
    try {
      const answer = await call();
      if (answer.status === "error") console.warn("Failed to initialize:", name, answer.error);
    } catch (e) {
      console.warn("Failed to initialize:", name, e);
    }
  };
  await Promise.all([
    start("input simulator", () => commands.initializeInputSimulator()),
    start("shortcuts", () => commands.initializeShortcuts()),
    refreshDevices(),
  ]);
}
