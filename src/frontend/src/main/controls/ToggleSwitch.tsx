export interface ToggleSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The accessible name: the row's title. */
  label: string;
  disabled?: boolean;
  /** The setting's change is in flight: unusable, with a turning ring. */
  isUpdating?: boolean;
}

/** A switch 2.75 × 1.5 root font sizes with a knob of 1.25. */
export function ToggleSwitch({ checked, onChange, label, disabled, isUpdating }: ToggleSwitchProps) {
  const off = disabled || isUpdating;
  return (
    <span className="relative inline-flex">
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        aria-busy={isUpdating || undefined}
        disabled={off}
        onClick={() => onChange(!checked)}
        className={`relative inline-flex h-[1.5rem] w-[2.75rem] shrink-0 items-center rounded-full transition-colors duration-150 ${
          checked ? "bg-control" : "bg-mid-gray/40"
        } ${off ? "cursor-not-allowed opacity-50" : "cursor-pointer"}`}
      >
        <span
          aria-hidden
          className={`absolute top-[0.125rem] h-[1.25rem] w-[1.25rem] rounded-full bg-white shadow transition-[left] duration-150 ${
            checked ? "left-[1.375rem]" : "left-[0.125rem]"
          }`}
        />
      </button>
      {isUpdating && <Spinner />}
    </span>
  );
}

/** The small turning ring over a control whose change is in flight. */
export function Spinner({ size = 16 }: { size?: number }) {
  return (
    <span aria-hidden className="pointer-events-none absolute inset-0 flex items-center justify-center">
      <span
        className="animate-spin rounded-full border-2 border-primary border-t-transparent"
        style={{ width: size, height: size }}
      />
    </span>
  );
}
