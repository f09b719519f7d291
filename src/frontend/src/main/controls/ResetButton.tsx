import { RotateCcw } from "lucide-react";

/** The small circular arrow beside a drop-down that puts its default back. */
export function ResetButton({ onClick, label, disabled }: { onClick: () => void; label: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className="inline-flex h-7 w-7 cursor-pointer items-center justify-center rounded-full text-mid-gray hover:bg-mid-gray/15 hover:text-primary disabled:cursor-not-allowed disabled:opacity-50"
    >
      <RotateCcw size={14} aria-hidden />
    </button>
  );
}
