import { afterEach, vi } from "vitest";
import { PAGE_API_GLOBAL } from "../../src/bridge/page-api";
import { BridgeDouble, type BridgeDoubleOptions } from "../../src/bridge/double/bridgeDouble";

/** A fresh double in place of the injected page API. */
export function installDouble(options: BridgeDoubleOptions = {}): BridgeDouble {
  const double = new BridgeDouble(options);
  (globalThis as Record<string, unknown>)[PAGE_API_GLOBAL] = double;
  return double;
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>)[PAGE_API_GLOBAL];
  vi.restoreAllMocks();
});

/** Lets pending promise chains run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
