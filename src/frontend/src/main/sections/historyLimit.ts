/**
 * The history limit an entry stores: its leading digits as a whole number of
 * at least 0, or null when it does not read as one. No upper bound: the
 * spinner's 1000 only limits the arrows.
 */
export function parseHistoryLimit(text: string): number | null {
  const value = Number.parseInt(text, 10);
  if (Number.isNaN(value) || value < 0) return null;
  return value;
}
