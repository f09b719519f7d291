// Browser tests load this before the page's own scripts: the double takes the
// place of the injected page API, and stays reachable for the test as
// window.__MURMEL_DOUBLE__.
import { PAGE_API_GLOBAL } from "../page-api";
import { BridgeDouble, MAIN_WINDOW, OVERLAY_WINDOW, type BridgeDoubleOptions } from "./bridgeDouble";

declare global {
  interface Window {
    __MURMEL_DOUBLE__?: BridgeDouble;
    __MURMEL_DOUBLE_OPTIONS__?: BridgeDoubleOptions;
  }
}

const options = window.__MURMEL_DOUBLE_OPTIONS__ ?? {};
const double = new BridgeDouble({
  window: location.pathname.startsWith("/src/overlay/") ? OVERLAY_WINDOW : MAIN_WINDOW,
  ...options,
});
window.__MURMEL_DOUBLE__ = double;
window[PAGE_API_GLOBAL] = double;
