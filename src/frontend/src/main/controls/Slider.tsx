export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  /** Every movement is a change; absent for a slider that only shows a value. */
  onChange?: (value: number) => void;
  /** The accessible name: the row's title. */
  label: string;
  /** The value text at the right; two decimals unless given. */
  format?: (value: number) => string;
  disabled?: boolean;
}

/** A range with its track filled up to the value and the value written beside it. */
export function Slider({ value, min, max, step = 0.01, onChange, label, format, disabled }: SliderProps) {
  const filled = max > min ? ((Math.min(Math.max(value, min), max) - min) / (max - min)) * 100 : 0;
  const readOnly = !onChange;
  return (
    <div className={`flex items-center gap-3 ${disabled ? "opacity-50" : ""}`}>
      <input
        type="range"
        aria-label={label}
        aria-readonly={readOnly || undefined}
        min={min}
        max={max}
        step={step}
        value={value}
        disabled={disabled || readOnly}
        onChange={(e) => onChange?.(Number(e.target.value))}
        className="h-1.5 w-40 cursor-pointer appearance-none rounded-full accent-[var(--color-control)] disabled:cursor-not-allowed"
        style={{
          background: `linear-gradient(to right, var(--color-control) ${filled}%, color-mix(in srgb, var(--color-mid-gray) 35%, transparent) ${filled}%)`,
        }}
      />
      <span className="w-14 text-right text-sm tabular-nums">{format ? format(value) : value.toFixed(2)}</span>
    </div>
  );
}
