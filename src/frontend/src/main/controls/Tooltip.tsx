import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Info } from "lucide-react";
import { placeTooltip, TOOLTIP_ASSUMED_HEIGHT, TOOLTIP_WIDTH, type Placement } from "./tooltipPlacement";

/**
 * The small "i" beside a row's title. Hover shows the text; a click, Enter or
 * Space toggles it. Drawn in a portal so that a scrolling box cannot clip it.
 */
export function InfoTooltip({ text, preferBelow = false }: { text: string; preferBelow?: boolean }) {
  const [hovered, setHovered] = useState(false);
  const [pinned, setPinned] = useState(false);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const icon = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const id = useId();
  const open = hovered || pinned;

  const place = useCallback(() => {
    if (!icon.current) return;
    const r = icon.current.getBoundingClientRect();
    const height = box.current?.offsetHeight || TOOLTIP_ASSUMED_HEIGHT;
    setPlacement(
      placeTooltip(
        { left: r.left, top: r.top, width: r.width, height: r.height },
        { width: window.innerWidth, height: window.innerHeight },
        preferBelow,
        height,
      ),
    );
  }, [preferBelow]);

  useLayoutEffect(() => {
    if (open) place();
  }, [open, place]);

  useEffect(() => {
    if (!open) return;
    window.addEventListener("scroll", place, true);
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("scroll", place, true);
      window.removeEventListener("resize", place);
    };
  }, [open, place]);

  return (
    <>
      <button
        ref={icon}
        type="button"
        aria-label={text}
        aria-expanded={open}
        aria-describedby={open ? id : undefined}
        className="inline-flex h-4 w-4 cursor-pointer items-center justify-center rounded-full text-mid-gray hover:text-primary focus-visible:outline-2 focus-visible:outline-primary"
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
        onClick={(e) => {
          e.preventDefault();
          setPinned((p) => !p);
        }}
      >
        <Info size={14} aria-hidden />
      </button>
      {open &&
        placement &&
        createPortal(
          <div
            ref={box}
            id={id}
            role="tooltip"
            className="pointer-events-none fixed z-50 rounded-md border border-mid-gray/30 bg-background px-3 py-2 text-xs leading-snug shadow-lg"
            style={{ left: placement.left, top: placement.top, width: TOOLTIP_WIDTH }}
            data-side={placement.side}
          >
            {text}
            <span
              aria-hidden
              className="absolute h-2 w-2 rotate-45 border-mid-gray/30 bg-background"
              style={{
                left: placement.arrowLeft - 4,
                ...(placement.side === "above"
                  ? { bottom: -5, borderRightWidth: 1, borderBottomWidth: 1 }
                  : { top: -5, borderLeftWidth: 1, borderTopWidth: 1 }),
              }}
            />
          </div>,
          document.body,
        )}
    </>
  );
}
