// Where a tooltip goes beside its icon: pure arithmetic on rectangles, so the
// edge rules can be checked without a layout engine.

export const TOOLTIP_WIDTH = 200;
/** Height assumed until the tooltip has been measured. */
export const TOOLTIP_ASSUMED_HEIGHT = 60;
const GAP = 8;
const EDGE = 12;

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  side: "above" | "below";
  /** Arrow centre from the tooltip's left edge. */
  arrowLeft: number;
}

/**
 * Centres the tooltip on the icon, 8 px above it (or below when preferred),
 * flips to the other side when it would come within 12 px of the window's
 * top or bottom edge, and shifts it sideways to keep 12 px from the left and
 * right edges. The arrow points at the icon but stays 12 px from the ends.
 */
export function placeTooltip(
  icon: Rect,
  viewport: { width: number; height: number },
  preferBelow: boolean,
  height: number = TOOLTIP_ASSUMED_HEIGHT,
  width: number = TOOLTIP_WIDTH,
): Placement {
  const aboveTop = icon.top - GAP - height;
  const belowTop = icon.top + icon.height + GAP;
  const fitsAbove = aboveTop >= EDGE;
  const fitsBelow = belowTop + height <= viewport.height - EDGE;
  let side: "above" | "below" = preferBelow ? "below" : "above";
  if (side === "above" && !fitsAbove && fitsBelow) side = "below";
  else if (side === "below" && !fitsBelow && fitsAbove) side = "above";

  const centre = icon.left + icon.width / 2;
  const maxLeft = Math.max(EDGE, viewport.width - EDGE - width);
  const left = Math.min(Math.max(centre - width / 2, EDGE), maxLeft);
  const arrowLeft = Math.min(Math.max(centre - left, EDGE), width - EDGE);
  return { left, top: side === "above" ? aboveTop : belowTop, side, arrowLeft };
}
