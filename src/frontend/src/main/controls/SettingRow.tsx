import type { ReactNode } from "react";
import { InfoTooltip } from "./Tooltip";
import { useInGroup } from "./SettingsGroup";

export interface SettingRowProps {
  title: string;
  description?: string;
  /** Horizontal: title left, control right. Stacked: the control below the title. */
  layout?: "horizontal" | "stacked";
  disabled?: boolean;
  /** Title and description dimmed although the control stays usable. */
  dimmed?: boolean;
  tooltipBelow?: boolean;
  children?: ReactNode;
}

/** A title with its description behind an "i", and the row's control. */
export function SettingRow({ title, description, layout = "horizontal", disabled, dimmed, tooltipBelow, children }: SettingRowProps) {
  const grouped = useInGroup();
  const frame = grouped ? "" : "rounded-lg border border-mid-gray/20";
  const faded = disabled || dimmed ? "opacity-50" : "";
  const heading = (
    <div className={`flex items-center gap-1.5 ${faded}`}>
      <h3 className="text-sm font-medium">{title}</h3>
      {description && <InfoTooltip text={description} preferBelow={tooltipBelow} />}
    </div>
  );
  if (layout === "stacked") {
    return (
      <div className={`space-y-2 px-4 py-3 ${frame}`} data-setting-row={title}>
        {heading}
        <div>{children}</div>
      </div>
    );
  }
  return (
    <div className={`flex items-center justify-between gap-4 px-4 py-3 ${frame}`} data-setting-row={title}>
      {heading}
      <div className="flex shrink-0 items-center gap-2">{children}</div>
    </div>
  );
}
