import { useState, type ComponentType } from "react";
import { Sidebar } from "./Sidebar";
import type { SectionId } from "./sections";
import { Footer } from "../footer/Footer";
import { ModelsSection } from "../models/ModelsSection";
import { HistorySection } from "../history/HistorySection";
import { GeneralSection } from "../sections/GeneralSection";
import { AdvancedSection } from "../sections/AdvancedSection";
import { DebugSection } from "../sections/DebugSection";
import { AboutSection } from "../sections/AboutSection";

const PAGES: Record<SectionId, ComponentType> = {
  general: GeneralSection,
  models: ModelsSection,
  advanced: AdvancedSection,
  history: HistorySection,
  debug: DebugSection,
  about: AboutSection,
};

/** Sidebar, the active section's page and the footer. */
export function MainLayout() {
  const [active, setActive] = useState<SectionId>("general");
  // Switching debug mode off keeps the Debug page until another entry is chosen.
  const Page = PAGES[active] ?? GeneralSection;
  return (
    <div className="flex h-screen w-screen cursor-default flex-col select-none">
      <div className="flex min-h-0 flex-1">
        <Sidebar active={active} onChoose={setActive} />
        <main className="min-w-0 flex-1 overflow-y-auto">
          <div className="mx-auto w-full max-w-[48rem] space-y-6 px-5 py-5" data-section={active}>
            <Page />
          </div>
        </main>
      </div>
      <Footer />
    </div>
  );
}
