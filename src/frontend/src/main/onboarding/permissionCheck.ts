import { commands } from "../../bindings";

/**
 * Whether microphone access counts as granted: an unsupported check, and
 * "allowed" or "unknown", all do. Raises when the query cannot be answered.
 */
export async function microphoneAccessGranted(): Promise<boolean> {
  const status = await commands.getWindowsMicrophonePermissionStatus();
  return !status.supported || status.overall_access !== "denied";
}

export const POLL_MS = 1000;
export const COMPLETE_AFTER_MS = 300;
export const FAILED_CHECK_LIMIT = 3;
