// The page API over in-memory state, for tests that run the pages without
// the native side. Commands are decoded from the same descriptions as the
// bindings and answer with the native side's texts; the control interface
// scripts what a test needs (events, failures, dialog answers, the platform).
import type { AppSettings, AudioDevice } from "../../bindings";
import {
  Service,
  type BridgeEvent,
  type EventHandler,
  type InvokeArgs,
  type OsPlatform,
  type PageApi,
  type UnlistenFn,
} from "../page-api";
import schemaJson from "./command-schema.json";
import { builtInModel, type HistoryEntry } from "./catalogue";
import { defaultSettings } from "./defaultSettings";
import { RETENTION_PERIODS, SETTING_BODIES } from "./settingBodies";
import { decodeArguments, type CommandDescription, type CommandSchema } from "./wireDecoder";

export const MAIN_WINDOW = "main";
export const OVERLAY_WINDOW = "recording_overlay";
const OVERLAY_COMMANDS = new Set(["cancel_operation", "get_app_settings"]);

export interface CallRecord {
  name: string;
  args: unknown;
  window: string;
}

export interface DialogRecord {
  service: string;
  args: InvokeArgs;
}

export interface LogRecord {
  level: "warn" | "info";
  message: string;
}

/** A command body: the decoded arguments in description order; throw a string to reject. */
export type Body = (args: unknown[], double: BridgeDouble) => unknown | Promise<unknown>;

export interface BridgeDoubleOptions {
  schema?: CommandSchema;
  platform?: OsPlatform;
  locale?: string | null;
  version?: string;
  window?: string;
  settings?: Partial<AppSettings>;
}

type Failure = { rejection: unknown } | { error: Error };

function wire<T>(value: T): T {
  return value === undefined ? (null as T) : (JSON.parse(JSON.stringify(value)) as T);
}

export const RECORDINGS_FOLDER = "/recordings";

/** A name that can only mean a file directly inside a folder: no separator, escape or control character. */
export function isPlainFileName(name: string): boolean {
  if (name === "" || name === "." || name === "..") return false;
  return !/[/\\%:\u0000-\u001f\u007f]/.test(name);
}

/** The recording a read names: a plain file name, or a path directly inside the recordings folder. */
export function recordingName(requested: string): string | null {
  const prefix = RECORDINGS_FOLDER + "/";
  const name = requested.startsWith(prefix) ? requested.slice(prefix.length) : requested;
  return isPlainFileName(name) ? name : null;
}

export const NO_BODY = "The bridge double has no body for ";

export class BridgeDouble implements PageApi {
  readonly schema: CommandSchema;
  readonly calls: CallRecord[] = [];
  readonly dialogs: DialogRecord[] = [];
  readonly opened: string[] = [];
  readonly log: LogRecord[] = [];
  /** Events the native side emitted in answer to commands ("settings-changed"). */
  readonly emitted: BridgeEvent[] = [];
  platform: OsPlatform;
  locale: string | null;
  version: string;
  window: string;
  stored: Record<string, unknown>;
  /** Answers of the next question dialogs, in order; an empty queue answers no. */
  dialogAnswers: boolean[] = [];
  recordings = new Map<string, Uint8Array>();
  models = [builtInModel()];
  /** The machine's devices; the device queries answer them after the "Default" entry, as the native side does. */
  microphones: AudioDevice[] = [];
  outputDevices: AudioDevice[] = [
    { index: "0", name: "Speakers", is_default: false },
    { index: "1", name: "Headphones", is_default: false },
  ];
  history: HistoryEntry[] = [];

  private readonly commands = new Map<string, CommandDescription>();
  private readonly bodies = new Map<string, Body>();
  private readonly failures = new Map<string, Failure[]>();
  private readonly holds = new Map<string, Promise<void>>();
  private readonly listeners = new Map<string, Map<number, EventHandler>>();
  private nextListenerId = 1;

  constructor(options: BridgeDoubleOptions = {}) {
    this.schema = options.schema ?? (schemaJson as unknown as CommandSchema);
    for (const c of this.schema.commands) this.commands.set(c.name, c);
    this.platform = options.platform ?? "linux";
    this.locale = options.locale === undefined ? "pt-BR" : options.locale;
    this.version = options.version ?? "0.1.0";
    this.window = options.window ?? MAIN_WINDOW;
    this.stored = { ...defaultSettings(), ...wire(options.settings ?? {}) };
    this.installDefaultBodies();
  }

  // ---- control interface ----

  /** Delivers an event to the page's listeners, its payload passed through JSON. */
  async emit(event: string, payload?: unknown): Promise<void> {
    const handlers = [...(this.listeners.get(event)?.values() ?? [])];
    await Promise.resolve();
    for (const handler of handlers) handler({ event, payload: wire(payload) });
  }

  /** The next call of `name` ("*" for any) is rejected with this value: a string, as commands reject. */
  failNext(name: string, rejection: unknown = "Simulated failure"): void {
    this.queueFailure(name, { rejection });
  }

  /** The next call of `name` cannot be carried: it rejects with an Error, as a bridge that is gone. */
  breakNext(name: string, message = "The bridge is not reachable"): void {
    this.queueFailure(name, { error: new Error(message) });
  }

  /** Calls of `name` wait until the returned function is called. */
  hold(name: string): () => void {
    let release!: () => void;
    this.holds.set(name, new Promise<void>((r) => (release = r)));
    return () => {
      this.holds.delete(name);
      release();
    };
  }

  /** Replaces or adds the body of a command. */
  setBody(name: string, body: Body): void {
    this.bodies.set(name, body);
  }

  hasBody(name: string): boolean {
    return this.bodies.has(name);
  }

  callsOf(name: string): CallRecord[] {
    return this.calls.filter((c) => c.name === name);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  // ---- page API ----

  async invoke<T = unknown>(name: string, args: InvokeArgs | Uint8Array = {}): Promise<T> {
    const sent = args instanceof Uint8Array ? args : wire(args);
    this.calls.push({ name, args: sent, window: this.window });
    await Promise.resolve();
    const failure = this.takeFailure(name);
    if (failure) {
      if ("error" in failure) throw failure.error;
      throw wire(failure.rejection);
    }
    const held = this.holds.get(name);
    if (held) await held;
    if (name.startsWith("plugin:")) return wire(await this.service(name, sent as InvokeArgs)) as T;
    return wire(await this.command(name, sent)) as T;
  }

  async listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
    await Promise.resolve();
    const id = this.nextListenerId++;
    const handlers = this.listeners.get(event) ?? new Map<number, EventHandler>();
    handlers.set(id, handler as EventHandler);
    this.listeners.set(event, handlers);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      handlers.delete(id);
    };
  }

  // ---- inside ----

  private queueFailure(name: string, failure: Failure) {
    const queue = this.failures.get(name) ?? [];
    queue.push(failure);
    this.failures.set(name, queue);
  }

  private takeFailure(name: string): Failure | undefined {
    for (const key of [name, "*"]) {
      const queue = this.failures.get(key);
      if (queue?.length) return queue.shift();
    }
    return undefined;
  }

  private async command(name: string, args: unknown): Promise<unknown> {
    const description = this.commands.get(name);
    if (!description) throw `Command ${name} not found`;
    if (this.window === OVERLAY_WINDOW && !OVERLAY_COMMANDS.has(name)) {
      this.log.push({ level: "warn", message: `Refused ${name} from the recording overlay` });
      throw `Command ${name} is not available to the recording overlay`;
    }
    const decoded = decodeArguments(description, args, this.schema.$defs);
    if (!decoded.ok) throw decoded.error;
    const body = this.bodies.get(name);
    if (!body) throw new Error(NO_BODY + name);
    const result = await body(decoded.values, this);
    return description.result.form === "none" ? null : result;
  }

  private service(name: string, args: InvokeArgs): unknown {
    switch (name) {
      case Service.appVersion:
        return this.version;
      case Service.osPlatform:
        return this.platform;
      case Service.osLocale:
        return this.locale;
      case Service.dialogAsk:
      case Service.dialogConfirm:
        this.dialogs.push({ service: name, args });
        return this.dialogAnswers.shift() ?? false;
      case Service.dialogMessage:
        this.dialogs.push({ service: name, args });
        return null;
      case Service.readFile: {
        const name = recordingName(String(args.path ?? ""));
        if (name === null) throw "Only recordings can be read";
        const bytes = this.recordings.get(name);
        if (!bytes) throw `Failed to read ${name}: No such file or directory`;
        let binary = "";
        for (const b of bytes) binary += String.fromCharCode(b);
        return btoa(binary);
      }
      case Service.openUrl: {
        const url = String(args.url ?? "");
        if (!/^(https?:|mailto:|tel:)/i.test(url)) throw `Refused to open ${url}`;
        this.opened.push(url);
        return null;
      }
    }
    throw `Command ${name} not found`;
  }

  /** An event the native side sends: recorded, then delivered to the page's listeners. */
  private announce(event: string, payload: unknown) {
    this.emitted.push({ event, payload: wire(payload) });
    void this.emit(event, payload);
  }

  private model(id: unknown) {
    const found = this.models.find((m) => m.id === id);
    if (!found) throw `Model not found: ${String(id)}`;
    return found;
  }

  private installDefaultBodies() {
    for (const [command, body] of Object.entries(SETTING_BODIES)) {
      this.bodies.set(command, ([value]) => {
        let stored = value;
        if (body.choices && !body.choices.values.includes(String(value))) {
          this.log.push({
            level: "warn",
            message: `Invalid ${body.choices.what} '${String(value)}', defaulting to ${body.choices.fallback}`,
          });
          stored = body.choices.fallback;
        }
        if (body.device && value === "default") stored = null;
        this.stored[body.field] = stored;
        if (body.announce) this.announce("settings-changed", { setting: body.field, value: stored });
        return null;
      });
    }
    this.bodies.set("update_recording_retention_period", ([period]) => {
      if (!RETENTION_PERIODS.includes(String(period))) throw `Invalid retention period: ${String(period)}`;
      this.stored.recording_retention_period = period;
      return null;
    });
    this.bodies.set("get_app_settings", () => ({ ...this.stored }));
    this.bodies.set("get_default_settings", () => defaultSettings(String(this.stored.app_language ?? "")));
    this.bodies.set("get_available_typing_tools", () => ["auto"]);
    this.bodies.set("cancel_operation", () => null);
    this.bodies.set("check_custom_sounds", () => ({ start: false, stop: false }));
    this.bodies.set("play_test_sound", ([kind]) => {
      if (kind !== "start" && kind !== "stop") this.log.push({ level: "warn", message: `Unknown sound type: ${String(kind)}` });
      return null;
    });
    const device = (field: string) => () => (this.stored[field] ?? "default") as string;
    this.bodies.set("get_selected_microphone", device("selected_microphone"));
    this.bodies.set("get_selected_output_device", device("selected_output_device"));
    this.bodies.set("get_clamshell_microphone", device("clamshell_microphone"));
    const withDefault = (devices: AudioDevice[]) => [{ index: "default", name: "Default", is_default: true }, ...devices];
    this.bodies.set("get_available_microphones", () => withDefault(this.microphones));
    this.bodies.set("get_available_output_devices", () => withDefault(this.outputDevices));
    this.bodies.set("get_microphone_mode", () => this.stored.always_on_microphone === true);
    this.bodies.set("is_recording", () => false);
    this.bodies.set("get_windows_microphone_permission_status", () => ({
      supported: true,
      overall_access: "unknown",
      device_access: "unknown",
      app_access: "unknown",
      desktop_app_access: "unknown",
    }));

    this.bodies.set("get_available_models", () => this.models);
    this.bodies.set("get_model_info", ([id]) => this.models.find((m) => m.id === id) ?? null);
    this.bodies.set("get_current_model", () => String(this.stored.selected_model ?? ""));
    this.bodies.set("get_transcription_model_status", () => null);
    this.bodies.set("is_model_loading", () => false);
    this.bodies.set("has_any_models_available", () => this.models.some((m) => m.is_downloaded));
    this.bodies.set("has_any_models_or_downloads", () => this.models.some((m) => m.is_downloaded || m.is_downloading));
    this.bodies.set("set_active_model", ([id]) => {
      this.model(id);
      this.stored.selected_model = id;
      return null;
    });
    this.bodies.set("download_model", ([id]) => {
      this.model(id).is_downloading = true;
      return null;
    });
    this.bodies.set("cancel_download", ([id]) => {
      const found = this.models.find((m) => m.id === id);
      if (found) found.is_downloading = false;
      this.announce("model-download-cancelled", id);
      return null;
    });
    this.bodies.set("delete_model", ([id]) => {
      this.model(id).is_downloaded = false;
      this.announce("model-deleted", id);
      return null;
    });

    this.bodies.set("get_history_entries", () => this.history);
    this.bodies.set("toggle_history_entry_saved", ([id]) => {
      const entry = this.history.find((e) => e.id === id);
      if (!entry) throw "Query returned no rows";
      entry.saved = !entry.saved;
      this.announce("history-updated", null);
      return null;
    });
    this.bodies.set("delete_history_entry", ([id]) => {
      this.history = this.history.filter((e) => e.id !== id);
      this.announce("history-updated", null);
      return null;
    });
    this.bodies.set("get_audio_file_path", ([name]) => {
      if (!isPlainFileName(String(name))) throw "Invalid file path";
      return `${RECORDINGS_FOLDER}/${String(name)}`;
    });
    this.bodies.set("copy_audio_file_to_clipboard", ([name]) => {
      if (!this.recordings.has(String(name))) throw `Audio file not found: ${String(name)}`;
      return null;
    });

    type Binding = { id: string; name: string; description: string; default_binding: string; current_binding: string };
    const bindings = () => this.stored.bindings as Record<string, Binding>;
    this.bodies.set("change_binding", ([id, text]) => {
      if (String(text).trim() === "") throw "Binding cannot be empty";
      let binding = bindings()[String(id)];
      if (!binding) {
        this.log.push({ level: "warn", message: `Binding '${String(id)}' not found in settings, creating from defaults` });
        const fallback = (defaultSettings().bindings as Record<string, Binding>)[String(id)];
        if (!fallback) return { success: false, binding: null, error: `Binding with id '${String(id)}' not found in defaults` };
        binding = fallback;
      }
      binding = { ...binding, current_binding: String(text) };
      this.stored.bindings = { ...bindings(), [String(id)]: binding };
      return { success: true, binding, error: null };
    });
    this.bodies.set("reset_binding", ([id]) => {
      const fallback = (defaultSettings().bindings as Record<string, Binding>)[String(id)];
      if (!fallback) return { success: false, binding: null, error: `Binding with id '${String(id)}' not found in defaults` };
      this.stored.bindings = { ...bindings(), [String(id)]: fallback };
      return { success: true, binding: fallback, error: null };
    });
    this.bodies.set("suspend_binding", () => null);
    this.bodies.set("resume_binding", () => null);
    this.bodies.set("get_keyboard_implementation", () => String(this.stored.keyboard_implementation));
    this.bodies.set("change_keyboard_implementation_setting", ([text]) => {
      let implementation = String(text);
      if (implementation !== "tobrin_keys" && implementation !== "framework") {
        this.log.push({ level: "warn", message: `Invalid keyboard implementation '${implementation}', defaulting to framework` });
        implementation = "framework";
      }
      if (implementation === this.stored.keyboard_implementation) return { success: true, reset_bindings: [] };
      this.stored.keyboard_implementation = implementation;
      this.announce("settings-changed", { setting: "keyboard_implementation", value: implementation, reset_bindings: [] });
      return { success: true, reset_bindings: [] };
    });
    this.bodies.set("get_available_accelerators", () => ({ ort: ["cpu", "directml"] }));
    this.bodies.set("is_audio_conversion_available", () => true);
    this.bodies.set("is_laptop", () => false);
    this.bodies.set("get_app_dir_path", () => "/data");
    this.bodies.set("get_log_dir_path", () => "/data/logs");
    for (const name of [
      "trigger_update_check",
      "show_main_window_command",
      "open_microphone_privacy_settings",
      "open_recordings_folder",
      "open_log_dir",
      "open_app_data_dir",
      "initialize_input_simulator",
      "initialize_shortcuts",
    ]) {
      this.bodies.set(name, () => null);
    }
  }
}
