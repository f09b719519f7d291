import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { createTranslator } from "../../src/i18n/i18n";
import { placeTooltip } from "../../src/main/controls/tooltipPlacement";
import { Dropdown, SettingRow, SettingsGroup, ToggleSwitch } from "../../src/main/controls";

const viewport = { width: 680, height: 570 };
const icon = (left: number, top: number) => ({ left, top, width: 16, height: 16 });

describe("tooltip placement", () => {
  it.each([
    // icon, prefer below, height → left, top, side, arrow
    ["centred above", icon(300, 200), false, 60, 208, 132, "above", 100],
    ["centred below when preferred", icon(300, 200), true, 60, 208, 224, "below", 100],
    ["flipped below near the top edge", icon(300, 40), false, 60, 208, 64, "below", 100],
    ["flipped above near the bottom edge", icon(300, 500), true, 60, 208, 432, "above", 100],
    ["kept 12 px from the left edge, arrow still on the icon", icon(4, 200), false, 60, 12, 132, "above", 12],
    ["kept 12 px from the right edge", icon(660, 200), false, 60, 468, 132, "above", 188],
    ["measured height moves it up", icon(300, 200), false, 100, 208, 92, "above", 100],
  ] as const)("%s", (_, rect, below, height, left, top, side, arrow) => {
    expect(placeTooltip(rect, viewport, below, height)).toEqual({ left, top, side, arrowLeft: arrow });
  });

  it("stays on the preferred side when neither side fits", () => {
    expect(placeTooltip(icon(300, 40), { width: 680, height: 120 }, false).side).toBe("above");
  });
});

const i18n = createTranslator();
beforeAll(() => i18n.changeLanguage("en"));

describe("controls", { timeout: 30_000 }, () => {
  let root: Root | null = null;
  let host: HTMLElement;
  afterEach(async () => {
    if (root) await act(async () => root!.unmount());
    root = null;
    host?.remove();
  });
  async function render(node: React.ReactNode) {
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    await act(async () => root!.render(<I18nextProvider i18n={i18n}>{node}</I18nextProvider>));
  }
  const click = (el: Element | null) => act(async () => el!.dispatchEvent(new MouseEvent("click", { bubbles: true })));

  it("drop-down: placeholder for an unknown value, refresh before opening, disabled options, outside press closes", async () => {
    const onSelect = vi.fn();
    const onRefresh = vi.fn();
    const options = [
      { value: "a", label: "Alpha" },
      { value: "b", label: "Beta", disabled: true },
    ];
    await render(<Dropdown label="Pick" options={options} value="zzz" onSelect={onSelect} onRefresh={onRefresh} />);
    const button = host.querySelector("[role=combobox]")!;
    expect(button.textContent).toBe("Select an option...");
    await click(button);
    expect(onRefresh).toHaveBeenCalledTimes(1);
    const items = [...host.querySelectorAll("[role=option]")];
    expect(items.map((i) => i.textContent)).toEqual(["Alpha", "Beta"]);
    await click(items[1]);
    expect(onSelect).not.toHaveBeenCalled();
    await act(async () => document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(host.querySelector("[role=listbox]")).toBeNull();
    await click(button);
    await click(host.querySelectorAll("[role=option]")[0]);
    expect(onSelect).toHaveBeenCalledWith("a");
    expect(host.querySelector("[role=listbox]")).toBeNull();
  });

  it("drop-down with no options says so", async () => {
    await render(<Dropdown label="Pick" options={[]} value={null} onSelect={() => {}} placeholder="Choose..." />);
    expect(host.querySelector("[role=combobox]")!.textContent).toBe("Choose...");
    await click(host.querySelector("[role=combobox]"));
    expect(host.querySelector("[role=listbox]")!.textContent).toBe("No options found");
  });

  it("toggle cannot be used while its update is in flight", async () => {
    const onChange = vi.fn();
    await render(<ToggleSwitch label="Flag" checked={false} isUpdating onChange={onChange} />);
    const sw = host.querySelector("[role=switch]") as HTMLButtonElement;
    expect(sw.disabled).toBe(true);
    expect(sw.getAttribute("aria-checked")).toBe("false");
  });

  it("a row in a group has no border of its own; a disabled row fades its texts; the tooltip toggles on click", async () => {
    await render(
      <>
        <SettingsGroup title="Group">
          <SettingRow title="Inside" description="About inside" disabled />
        </SettingsGroup>
        <SettingRow title="Alone" />
      </>,
    );
    const inside = host.querySelector("[data-setting-row=Inside]")!;
    const alone = host.querySelector("[data-setting-row=Alone]")!;
    expect(inside.className).not.toContain("border");
    expect(alone.className).toContain("border");
    expect(inside.firstElementChild!.className).toContain("opacity-50");
    const info = inside.querySelector("button[aria-label='About inside']")!;
    await click(info);
    expect(document.querySelector("[role=tooltip]")!.textContent).toBe("About inside");
    await click(info);
    expect(document.querySelector("[role=tooltip]")).toBeNull();
  });
});
