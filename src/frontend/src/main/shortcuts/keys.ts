// Key names of recorded shortcuts and the way a binding text is shown.
import type { OsPlatform } from "../../bridge/page-api";

export const MODIFIERS = ["ctrl", "control", "shift", "alt", "option", "meta", "command", "cmd", "super", "win", "windows"];

const CODE_NAMES: Record<string, string> = {
  CapsLock: "caps lock",
  Tab: "tab",
  Enter: "enter",
  Space: "space",
  Backspace: "backspace",
  Delete: "delete",
  Escape: "esc",
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
  Home: "home",
  End: "end",
  PageUp: "page up",
  PageDown: "page down",
  Insert: "insert",
  PrintScreen: "print screen",
  ScrollLock: "scroll lock",
  Pause: "pause",
  ContextMenu: "menu",
  NumLock: "num lock",
  NumpadMultiply: "numpad *",
  NumpadAdd: "numpad +",
  NumpadSubtract: "numpad -",
  NumpadDecimal: "numpad .",
  NumpadDivide: "numpad /",
  Semicolon: ";",
  Equal: "=",
  Comma: ",",
  Minus: "-",
  Period: ".",
  Slash: "/",
  Backquote: "`",
  BracketLeft: "[",
  Backslash: "\\",
  BracketRight: "]",
  Quote: "'",
};

const KEY_NAMES: Record<string, string> = {
  Control: "ctrl",
  Shift: "shift",
  CapsLock: "caps lock",
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
  Escape: "esc",
  " ": "space",
};

function fromCode(code: string, platform: OsPlatform): string {
  if (/^F\d+$/.test(code)) return code.toLowerCase();
  if (/^Key[A-Za-z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit\d$/.test(code)) return code.slice(5);
  if (/^Numpad\d$/.test(code)) return `numpad ${code.slice(6)}`;
  switch (code) {
    case "ShiftLeft":
    case "ShiftRight":
      return "shift";
    case "ControlLeft":
    case "ControlRight":
      return "ctrl";
    case "AltLeft":
    case "AltRight":
      return platform === "macos" ? "option" : "alt";
    case "MetaLeft":
    case "MetaRight":
    case "OSLeft":
    case "OSRight":
      return platform === "macos" ? "command" : "super";
  }
  return CODE_NAMES[code] ?? code.toLowerCase();
}

function fromKey(key: string, platform: OsPlatform): string {
  if (key === "Alt") return platform === "macos" ? "option" : "alt";
  if (key === "Meta" || key === "OS") return platform === "windows" ? "win" : platform === "macos" ? "command" : "super";
  return KEY_NAMES[key] ?? key.toLowerCase();
}

export interface KeyLike {
  code?: string;
  key?: string;
  keyCode?: number;
}

/** The name page capture records for a key event. */
export function keyName(event: KeyLike, platform: OsPlatform): string {
  let name: string;
  if (event.code) name = fromCode(event.code, platform);
  else if (event.key) name = fromKey(event.key, platform);
  else name = `unknown-${event.keyCode ?? 0}`;
  // "left shift", "right alt" and the like name the key itself.
  const sided = /^(left|right) (\S+)$/.exec(name);
  return sided ? sided[2] : name;
}

/** The recorded keys as a binding text: modifiers first, each group in press order. */
export function bindingText(pressed: string[]): string {
  const isModifier = (k: string) => MODIFIERS.includes(k.toLowerCase());
  return [...pressed.filter(isModifier), ...pressed.filter((k) => !isModifier(k))].join("+");
}

function keyForm(name: string): string {
  if (name === "fn") return name;
  if (/^f\d+$/i.test(name) || name.length === 1) return name.toUpperCase();
  return name.replace(/(^|\s)(\S)/g, (_, space: string, first: string) => space + first.toUpperCase());
}

/** A binding text as shown: "ctrl+space" is "Ctrl + Space". */
export function displayForm(binding: string): string {
  return binding
    .split("+")
    .map((raw) => {
      const part = raw.trim();
      if (part === "") return "";
      if (part.endsWith("_left")) return `Left ${keyForm(part.slice(0, -5))}`;
      if (part.endsWith("_right")) return `Right ${keyForm(part.slice(0, -6))}`;
      return keyForm(part);
    })
    .join(" + ");
}
