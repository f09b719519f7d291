// Microphone level smoothing and the bars drawn from it.

export const BAND_COUNT = 16;
export const BAR_COUNT = 9;

/** Each smoothed band moves 30 % toward the new level; a band the payload lacks counts as 0. */
export function smoothLevels(previous: readonly number[], payload: readonly number[]): number[] {
  const next = new Array<number>(BAND_COUNT);
  for (let i = 0; i < BAND_COUNT; i++) {
    const level = Number(payload[i]);
    next[i] = (previous[i] ?? 0) * 0.7 + (Number.isFinite(level) ? level : 0) * 0.3;
  }
  return next;
}

/** Height in px of the bar for a shown level: 4 px silent, 20 px at full scale. */
export function barHeight(level: number): number {
  return Math.min(20, 4 + Math.pow(Math.max(0, level), 0.7) * 16);
}

/** Opacity of the bar for a shown level; values above 1 draw as 1. */
export function barOpacity(level: number): number {
  return Math.max(0.2, level * 1.7);
}
