//! Texts that follow the language: static ones carry data-i18n (repainted by the shared i18n);
//! lists built from data repaint themselves when told the language changed.
import { el } from "../../../shared/dom";
import { currentLanguage, type Language, type MessageKey, t } from "../../../shared/i18n";

const listeners = new Set<() => void>();
let last: Language | null = null;

/** Called by the page after each change of the look; only a new language is passed on. */
export function languageMaybeChanged(): void {
  const now = currentLanguage();
  if (last !== null && last !== now) listeners.forEach((l) => l());
  last = now;
}

export function onLanguageChange(listener: () => void): void {
  listeners.add(listener);
}

/** An element whose text is the message `key`, kept in the active language. */
export function textOf<K extends keyof HTMLElementTagNameMap>(tag: K, key: MessageKey, attrs: Record<string, string | number | boolean | null | undefined> = {}): HTMLElementTagNameMap[K] {
  return el(tag, { ...attrs, "data-i18n": key }, t(key));
}

/** The attributes of an accessible name kept in the active language. */
export function nameOf(key: MessageKey): Record<string, string> {
  return { "aria-label": t(key), "data-i18n-label": key };
}
