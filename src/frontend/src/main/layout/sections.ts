import { Cog, Cpu, FlaskConical, History, Info, Mic, type LucideIcon } from "lucide-react";

export type SectionId = "general" | "models" | "advanced" | "history" | "debug" | "about";

export interface SectionEntry {
  id: SectionId;
  labelKey: string;
  icon: LucideIcon;
  /** Shown only while debug mode is on. */
  debugOnly?: boolean;
}

export const SECTIONS: SectionEntry[] = [
  { id: "general", labelKey: "sidebar.general", icon: Mic },
  { id: "models", labelKey: "sidebar.models", icon: Cpu },
  { id: "advanced", labelKey: "sidebar.advanced", icon: Cog },
  { id: "history", labelKey: "sidebar.history", icon: History },
  { id: "debug", labelKey: "sidebar.debug", icon: FlaskConical, debugOnly: true },
  { id: "about", labelKey: "sidebar.about", icon: Info },
];

export function visibleSections(debugMode: boolean): SectionEntry[] {
  return SECTIONS.filter((s) => !s.debugOnly || debugMode);
}
