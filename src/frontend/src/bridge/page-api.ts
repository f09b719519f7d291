// The page API: the one object through which a page talks to the native side.
//
// The native bridge injects it at document start, before any page script
// runs, as `window.__MURMEL__` (PAGE_API_GLOBAL), and only into pages served
// from murmel://localhost/. The browser tests install the bridge double under
// the same name instead. Page code never touches the global directly: it goes
// through `pageApi()` and the helpers below, so both sides share one contract.

export const PAGE_API_GLOBAL = "__MURMEL__";

/** Arguments of one call: camelCase keys, JSON values. */
export type InvokeArgs = Record<string, unknown>;

/** What a listener receives: the event name and its payload, parsed from JSON. */
export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;

/** Ends a subscription; calling it twice is harmless. */
export type UnlistenFn = () => void;

export interface PageApi {
  /**
   * Calls a native command (snake_case name) or a framework service ("plugin:…").
   *
   * Settles exactly once. It resolves with the reply's JSON value (null for
   * commands that answer nothing). It rejects with the rejection's JSON value
   * as it stands: for every command and service that is a string, such as
   * "Command get_everything not found" or "invalid args `enabled` for command
   * `change_ptt_setting`: …". Only when the call cannot be carried at all
   * (no bridge, a reply that is not JSON, the view going away) does it reject
   * with an `Error` object instead.
   */
  invoke<T = unknown>(name: string, args?: InvokeArgs): Promise<T>;

  /**
   * Subscribes to a native event. Resolves, once the subscription exists on
   * the native side, with the function that ends it. Handlers of one event run
   * in subscription order; the payload is parsed from the JSON text the native
   * side serialised, never evaluated. "mic-level" may be coalesced: a page
   * that is slow sees the newest levels, not a backlog.
   */
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
}

/**
 * The framework services the pages call through `invoke`, with their
 * arguments and replies. Every failure rejects with a string.
 */
export const Service = {
  /** {} → string, the application's version text ("0.1.0"). */
  appVersion: "plugin:app|version",
  /** {} → "linux" | "windows" | "macos". */
  osPlatform: "plugin:os|platform",
  /** {} → string | null: the system locale as a BCP 47 tag ("pt-BR"), null when unknown. */
  osLocale: "plugin:os|locale",
  /** {message, title?, kind?} → boolean: a Yes/No question; true for Yes. */
  dialogAsk: "plugin:dialog|ask",
  /** {message, title?, kind?} → boolean: an OK/Cancel question; true for OK. */
  dialogConfirm: "plugin:dialog|confirm",
  /** {message, title?, kind?} → null: a message with one OK button, once it is closed. */
  dialogMessage: "plugin:dialog|message",
  /**
   * {path: string} → string: the bytes of one recording, base64-encoded. The
   * path is a plain file name or the absolute path `get_audio_file_path`
   * answers; anything that is not a file directly inside the recordings
   * folder ("..", "a/b", "a\\b", "%2e%2e") is refused with an error text.
   */
  readFile: "plugin:fs|read_file",
  /** {url: string} → null: opens an http, https, mailto or tel address in the system's handler. */
  openUrl: "plugin:opener|open_url",
} as const;

// The bridge also makes window.alert and window.confirm open the native
// message and confirm dialogs; they then answer a Promise, so the pages call
// the services above instead.

export type ServiceName = (typeof Service)[keyof typeof Service];

export type DialogKind = "info" | "warning" | "error";

export interface DialogArgs {
  message: string;
  title?: string;
  kind?: DialogKind;
}

export type OsPlatform = "linux" | "windows" | "macos";

declare global {
  interface Window {
    [PAGE_API_GLOBAL]?: PageApi;
  }
}

/** The injected page API; throws an Error when the page runs without a bridge. */
export function pageApi(): PageApi {
  const api = (globalThis as { [PAGE_API_GLOBAL]?: PageApi })[PAGE_API_GLOBAL];
  if (!api) throw new Error("The Murmel page API is missing: this page must run inside Murmel");
  return api;
}

export function invoke<T = unknown>(name: string, args?: InvokeArgs): Promise<T> {
  let api: PageApi;
  try {
    api = pageApi();
  } catch (e) {
    return Promise.reject(e);
  }
  return api.invoke<T>(name, args ?? {});
}

export function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let api: PageApi;
  try {
    api = pageApi();
  } catch (e) {
    return Promise.reject(e);
  }
  return api.listen<T>(event, handler);
}
