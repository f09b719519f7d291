import type { TFunction } from "i18next";
import type { OsPlatform } from "../../bridge/page-api";
import type { DropdownOption } from "../controls";

const UNLOAD_VALUES = ["never", "immediately", "min2", "min5", "min10", "min15", "hour1"] as const;

/** Model unload choices; the five-second one only in debug mode. */
export function unloadOptions(t: TFunction, debugMode: boolean): DropdownOption[] {
  const values: string[] = [...UNLOAD_VALUES];
  if (debugMode) values.push("sec5");
  return values.map((v) => ({ value: v, label: t(`settings.advanced.modelUnload.options.${v}`) }));
}

/** Paste methods the platform offers, the external program only on Linux. */
export function pasteMethodOptions(t: TFunction, platform: OsPlatform | null): DropdownOption[] {
  const k = "settings.advanced.pasteMethod.options.";
  const options: DropdownOption[] = [
    { value: "ctrl_v", label: t(`${k}clipboard`, { modifier: platform === "macos" ? "Cmd" : "Ctrl" }) },
    { value: "direct", label: t(`${k}direct`) },
    { value: "none", label: t(`${k}none`) },
  ];
  if (platform === "windows" || platform === "linux") {
    options.push(
      { value: "ctrl_shift_v", label: t(`${k}clipboardCtrlShiftV`) },
      { value: "shift_insert", label: t(`${k}clipboardShiftInsert`) },
    );
  }
  if (platform === "linux") options.push({ value: "external_script", label: t(`${k}externalScript`) });
  return options;
}

export function autoSubmitOptions(t: TFunction, platform: OsPlatform | null): DropdownOption[] {
  const k = "settings.advanced.autoSubmit.options.";
  return [
    { value: "off", label: t(`${k}off`) },
    { value: "enter", label: t(`${k}enter`) },
    { value: "ctrl_enter", label: t(`${k}ctrlEnter`) },
    { value: "cmd_enter", label: t(platform === "macos" ? `${k}cmdEnter` : `${k}superEnter`) },
  ];
}

/** The typing tools the native side answers, "auto" by its translated name. */
export function typingToolOptions(t: TFunction, tools: string[]): DropdownOption[] {
  return tools.map((tool) => ({ value: tool, label: tool === "auto" ? t("settings.advanced.typingTool.options.auto") : tool }));
}

const ACCELERATOR_LABELS: Record<string, string> = { auto: "Auto", cpu: "CPU", cuda: "CUDA", directml: "DirectML", rocm: "ROCm" };

/** The accelerators answered, "auto" first; the row shows only with more than two. */
export function acceleratorOptions(ort: string[]): DropdownOption[] {
  const values = ort.includes("auto") ? ort : ["auto", ...ort];
  return values.map((v) => ({ value: v, label: ACCELERATOR_LABELS[v] ?? v }));
}

export function retentionOptions(t: TFunction, historyLimit: number | undefined): DropdownOption[] {
  const k = "settings.debug.recordingRetention.";
  return [
    { value: "never", label: t(`${k}never`) },
    { value: "preserve_limit", label: t(`${k}preserveLimit`, { count: historyLimit || 5 }) },
    { value: "days3", label: t(`${k}days3`) },
    { value: "weeks2", label: t(`${k}weeks2`) },
    { value: "months3", label: t(`${k}months3`) },
  ];
}

export const LOG_LEVEL_OPTIONS: DropdownOption[] = [
  { value: "error", label: "Error" },
  { value: "warn", label: "Warn" },
  { value: "info", label: "Info" },
  { value: "debug", label: "Debug" },
  { value: "trace", label: "Trace" },
];

export function soundThemeOptions(custom: boolean): DropdownOption[] {
  const options = [
    { value: "marimba", label: "Marimba" },
    { value: "pop", label: "Pop" },
  ];
  if (custom) options.push({ value: "custom", label: "Custom" });
  return options;
}

/** Auto submit as one choice: the key while it is on, else "off". */
export function autoSubmitValue(enabled: boolean | undefined, key: string | undefined): string {
  return enabled ? (key ?? "enter") : "off";
}
