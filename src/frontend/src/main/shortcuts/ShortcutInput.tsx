export function ShortcutInput({ shortcutId, disabled }: { shortcutId: string; disabled?: boolean }) {
  return <div data-shortcut-id={shortcutId} aria-disabled={disabled} />;
}
