import { osPlatform } from "../../bridge/framework";
import type { OsPlatform } from "../../bridge/page-api";
import { askedOnce } from "../../stores/askedOnce";

// The platform is asked once per page; screens read it through the hook.
const platform = askedOnce<OsPlatform | null>(osPlatform, (e) => {
  console.error("Failed to read the platform:", e);
  return null;
});

/** The operating-system platform, asked once; none when the query fails. */
export const loadPlatform = platform.load;

/** The platform once known, else null. */
export const usePlatform = platform.use;

export const resetPlatformForTests = platform.resetForTests;
