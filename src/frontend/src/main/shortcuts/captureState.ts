// Whether a shortcut row is recording keys right now. The page's own key
// shortcuts (debug mode toggle) read it, so the keys being recorded do not
// also act on the page.
let capturing = false;

export function isShortcutCapturing(): boolean {
  return capturing;
}

export function setShortcutCapturing(value: boolean): void {
  capturing = value;
}
