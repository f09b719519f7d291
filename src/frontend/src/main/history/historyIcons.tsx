import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { Check, Copy, FileAudio, LoaderCircle, Pause, Play, Star, Trash2, X, type LucideIcon } from "lucide-react";

// Every history entry shows five icons; as SVG elements that is thousands of
// nodes for a long list, which the list cannot afford. Each drawing is put in
// the style sheet once instead, as a mask, and an element of the class
// `history-icon` plus the drawing's class paints it in its text colour.
const drawings = {
  copy: { Icon: Copy },
  "file-audio": { Icon: FileAudio },
  star: { Icon: Star },
  // The starred entry: the same star, filled.
  "star-filled": { Icon: Star, fill: "currentColor" },
  trash: { Icon: Trash2 },
  check: { Icon: Check },
  x: { Icon: X },
  play: { Icon: Play },
  pause: { Icon: Pause },
  loader: { Icon: LoaderCircle },
} satisfies Record<string, { Icon: LucideIcon; fill?: string }>;

export type IconName = keyof typeof drawings;

export const ICON_STYLE_ID = "history-icons";

/** The classes that make an element draw this icon. */
export const iconClass = (name: IconName) => `history-icon history-icon-${name}`;

/** The style rule that gives the drawing's class its mask, from the drawing's SVG markup. */
export function maskRule(name: string, svgMarkup: string): string {
  return `.history-icon-${name}{--icon:url("data:image/svg+xml,${encodeURIComponent(svgMarkup)}")}`;
}

/** Adds the drawings' masks to the page once; the Lucide components draw them, off the page. */
export function installHistoryIcons(doc: Document = document): void {
  if (doc.getElementById(ICON_STYLE_ID)) return;
  const host = doc.createElement("div");
  const root = createRoot(host);
  const names = Object.keys(drawings) as IconName[];
  flushSync(() =>
    root.render(
      names.map((name) => {
        const { Icon, ...attributes } = drawings[name];
        return <Icon key={name} {...attributes} />;
      }),
    ),
  );
  const svgs = Array.from(host.children);
  const style = doc.createElement("style");
  style.id = ICON_STYLE_ID;
  style.textContent = names.map((name, i) => maskRule(name, svgs[i]?.outerHTML ?? "")).join("\n");
  root.unmount();
  doc.head.append(style);
}
