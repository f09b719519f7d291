// Texts and figures of the history list and its players.

// Building a formatter costs far more than using one, and every history entry needs one.
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function dateFormat(locale: string): Intl.DateTimeFormat {
  let format = dateFormats.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { year: "numeric", month: "long", day: "numeric", hour: "2-digit", minute: "2-digit" });
    dateFormats.set(locale, format);
  }
  return format;
}

/** An entry's date in the interface language, or the timestamp itself when it makes no date. */
export function dateText(timestamp: number | string, locale: string): string {
  const text = String(timestamp);
  try {
    const date = new Date(parseInt(text, 10) * 1000);
    if (Number.isNaN(date.getTime())) return text;
    return dateFormat(locale).format(date);
  } catch {
    return text;
  }
}

/** m:ss, both rounded down; anything not finite is 0:00. */
export function timeText(seconds: number): string {
  if (!Number.isFinite(seconds)) return "0:00";
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** How far the seek slider is filled, in percent. */
export function fillPercent(current: number, duration: number): number {
  if (!(duration > 0)) return 0;
  if (duration - current < 0.1) return 100;
  const percent = (current / duration) * 100;
  return Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
}
