import { createContext, useContext, type ReactNode } from "react";

const InGroup = createContext(false);

/** Whether a row sits inside a group (it then has no border of its own). */
export const useInGroup = () => useContext(InGroup);

/** An optional small grey title and description above a bordered box of rows. */
export function SettingsGroup({ title, description, children }: { title?: string; description?: string; children: ReactNode }) {
  return (
    <section className="space-y-2" aria-label={title}>
      {title && <h2 className="px-1 text-xs font-medium tracking-wide text-mid-gray uppercase">{title}</h2>}
      {description && <p className="px-1 text-sm text-mid-gray">{description}</p>}
      <div className="divide-y divide-mid-gray/20 rounded-lg border border-mid-gray/20">
        <InGroup.Provider value={true}>{children}</InGroup.Provider>
      </div>
    </section>
  );
}
