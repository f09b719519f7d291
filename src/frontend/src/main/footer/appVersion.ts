import { appVersion } from "../../bridge/framework";
import { askedOnce } from "../../stores/askedOnce";

// Shown when the framework cannot tell the version.
export const FALLBACK_VERSION = "0.1.2";

// Asked once when the page starts, so that the footer has it from its first
// drawing instead of filling it in a moment after the layout appears.
const version = askedOnce(appVersion, (e) => {
  console.error("Failed to read the version:", e);
  return FALLBACK_VERSION;
});

/** The application's version text, asked once per page; the fallback when the query fails. */
export const loadAppVersion = version.load;

/** The version text once answered, else null. */
export const useAppVersion = version.use;

export const resetAppVersionForTests = version.resetForTests;
