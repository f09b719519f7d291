// Custom words: what the field may add to the list.

export const MAX_WORD_LENGTH = 50;

const length = (text: string) => [...text].length;

/** The word a text adds: trimmed, without the characters < > " ' &. */
export function cleanWord(text: string): string {
  return text.trim().replace(/[<>"'&]/g, "");
}

/** The word to add, or null when the text gives none (empty, several words, too long). */
export function acceptWord(text: string): string | null {
  const word = cleanWord(text);
  if (word === "" || /\s/.test(word) || length(word) > MAX_WORD_LENGTH) return null;
  return word;
}

/** Whether the Add button may be pressed for the field's text as typed. */
export function canPressAdd(text: string): boolean {
  const trimmed = text.trim();
  return trimmed !== "" && !/\s/.test(text) && length(trimmed) <= MAX_WORD_LENGTH;
}
