import { useTranslation } from "react-i18next";
import { Logo } from "../Logo";
import { useSettingsStore } from "../../stores/settingsStore";
import { visibleSections, type SectionId } from "./sections";

export function Sidebar({ active, onChoose }: { active: SectionId; onChoose: (id: SectionId) => void }) {
  const { t } = useTranslation();
  const debugMode = useSettingsStore((s) => s.settings?.debug_mode === true);
  return (
    <aside className="flex w-[10rem] shrink-0 flex-col items-center gap-1 border-r border-mid-gray/20 px-2 py-4">
      <div className="mb-3">
        <Logo width={120} />
      </div>
      <nav className="flex w-full flex-col gap-1">
        {visibleSections(debugMode).map(({ id, labelKey, icon: Icon }) => {
          const current = id === active;
          return (
            <button
              key={id}
              type="button"
              aria-current={current ? "page" : undefined}
              onClick={() => onChoose(id)}
              className={`flex w-full cursor-default items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm ${
                current ? "bg-primary/80 text-white" : "opacity-85 hover:bg-mid-gray/20"
              }`}
            >
              <Icon width={24} height={24} aria-hidden />
              <span>{t(labelKey)}</span>
            </button>
          );
        })}
      </nav>
    </aside>
  );
}
