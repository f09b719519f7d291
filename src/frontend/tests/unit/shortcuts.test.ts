import { describe, expect, it } from "vitest";
import { bindingText, displayForm, keyName } from "../../src/main/shortcuts/keys";

describe("key names in page capture", () => {
  it.each([
    [{ code: "KeyD" }, "linux", "d"],
    [{ code: "F12" }, "linux", "f12"],
    [{ code: "Digit7" }, "linux", "7"],
    [{ code: "Numpad4" }, "linux", "numpad 4"],
    [{ code: "NumpadAdd" }, "linux", "numpad +"],
    [{ code: "ControlRight" }, "linux", "ctrl"],
    [{ code: "ShiftLeft" }, "linux", "shift"],
    [{ code: "AltLeft" }, "linux", "alt"],
    [{ code: "AltLeft" }, "macos", "option"],
    [{ code: "MetaLeft" }, "linux", "super"],
    [{ code: "OSRight" }, "macos", "command"],
    [{ code: "CapsLock" }, "linux", "caps lock"],
    [{ code: "Escape" }, "linux", "esc"],
    [{ code: "PageDown" }, "linux", "page down"],
    [{ code: "ContextMenu" }, "linux", "menu"],
    [{ code: "Backslash" }, "linux", "\\"],
    [{ code: "Quote" }, "linux", "'"],
    [{ code: "IntlBackslash" }, "linux", "intlbackslash"],
    // Without a code the key value names it.
    [{ key: "Control" }, "linux", "ctrl"],
    [{ key: "Meta" }, "windows", "win"],
    [{ key: "Meta" }, "macos", "command"],
    [{ key: "OS" }, "linux", "super"],
    [{ key: " " }, "linux", "space"],
    [{ key: "Escape" }, "linux", "esc"],
    [{ key: "Dead" }, "linux", "dead"],
    [{ key: "Left Shift" }, "linux", "shift"],
    [{ keyCode: 229 }, "linux", "unknown-229"],
  ] as const)("%o on %s is %s", (event, platform, name) => {
    expect(keyName(event, platform)).toBe(name);
  });
});

describe("binding text from the pressed keys", () => {
  it.each([
    [["ctrl", "shift", "d"], "ctrl+shift+d"],
    [["d", "ctrl"], "ctrl+d"],
    [["space", "alt", "d", "super"], "alt+super+space+d"],
    [["super"], "super"],
    [["F5"], "F5"],
  ])("%o gives %s", (pressed, text) => {
    expect(bindingText(pressed)).toBe(text);
  });
});

describe("display form", () => {
  it.each([
    ["ctrl+space", "Ctrl + Space"],
    ["super+shift+f5", "Super + Shift + F5"],
    ["caps lock", "Caps Lock"],
    ["escape", "Escape"],
    ["ctrl+d", "Ctrl + D"],
    ["shift_left+alt_right+a", "Left Shift + Right Alt + A"],
    ["fn+f1", "fn + F1"],
    ["page down", "Page Down"],
    ["ctrl+ +a", "Ctrl +  + A"],
    ["", ""],
  ])("%s shows as %s", (binding, shown) => {
    expect(displayForm(binding)).toBe(shown);
  });
});
