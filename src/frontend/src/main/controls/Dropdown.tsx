import { useEffect, useId, useRef, useState } from "react";
import { ChevronDown } from "lucide-react";
import { useTranslation } from "react-i18next";

export interface DropdownOption {
  value: string;
  label: string;
  disabled?: boolean;
}

export interface DropdownProps {
  options: DropdownOption[];
  /** The current value; a value no option has shows the placeholder. */
  value: string | null | undefined;
  onSelect: (value: string) => void;
  /** The accessible name: the row's title. */
  label: string;
  placeholder?: string;
  disabled?: boolean;
  /** Runs before the list opens (device lists are read anew). */
  onRefresh?: () => void;
  className?: string;
}

/** A button showing the chosen option, with a list that opens below it. */
export function Dropdown({ options, value, onSelect, label, placeholder, disabled, onRefresh, className = "" }: DropdownProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const listId = useId();
  const chosen = options.find((o) => o.value === value);

  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    const escape = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);

  return (
    <div ref={root} className={`relative min-w-[200px] ${className}`}>
      <button
        type="button"
        role="combobox"
        aria-label={label}
        aria-expanded={open}
        aria-haspopup="listbox"
        aria-controls={open ? listId : undefined}
        disabled={disabled}
        onClick={() => {
          if (!open) onRefresh?.();
          setOpen(!open);
        }}
        className={`flex w-full items-center justify-between gap-2 rounded-md border border-mid-gray/30 px-3 py-1.5 text-left text-sm ${
          disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer hover:border-primary"
        }`}
      >
        <span className={`truncate ${chosen ? "" : "text-mid-gray"}`}>{chosen ? chosen.label : (placeholder ?? t("common.selectOption"))}</span>
        <ChevronDown size={14} aria-hidden className={`shrink-0 transition-transform ${open ? "rotate-180" : ""}`} />
      </button>
      {open && (
        <ul
          id={listId}
          role="listbox"
          aria-label={label}
          className="absolute right-0 left-0 z-40 mt-1 max-h-60 overflow-y-auto rounded-md border border-mid-gray/30 bg-background py-1 shadow-lg"
        >
          {options.length === 0 && <li className="px-3 py-1.5 text-sm text-mid-gray">{t("common.noOptionsFound")}</li>}
          {options.map((o) => (
            <li
              key={o.value}
              role="option"
              aria-selected={o.value === value}
              aria-disabled={o.disabled || undefined}
              onClick={() => {
                if (o.disabled) return;
                setOpen(false);
                onSelect(o.value);
              }}
              className={`px-3 py-1.5 text-sm ${o.value === value ? "bg-primary/15 font-medium" : ""} ${
                o.disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer hover:bg-mid-gray/15"
              }`}
            >
              {o.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
