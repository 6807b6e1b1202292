//! The active language and its texts. Elements carry data-i18n (their text) or
//! data-i18n-label (their aria-label) or data-i18n-placeholder so that a language change repaints them in place.
import { en } from "./messages_en";
import { fr, type MessageKey } from "./messages_fr";

export type Language = "fr" | "en";
export type { MessageKey };

export const CATALOGUES: Record<Language, Record<MessageKey, string>> = { fr, en };

let current: Language = "fr";

export function languageFrom(value: unknown): Language {
  return value === "en" ? "en" : "fr";
}

export function currentLanguage(): Language {
  return current;
}

export function t(key: MessageKey, vars: Record<string, string | number> = {}): string {
  const text = CATALOGUES[current][key] ?? CATALOGUES.fr[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in vars ? String(vars[name]) : whole));
}

/** Switches the language and repaints every marked element below root. */
export function setLanguage(language: Language, root: ParentNode = document): void {
  current = language;
  if (typeof document !== "undefined") document.documentElement.lang = language;
  translateIn(root);
}

export function translateIn(root: ParentNode): void {
  root.querySelectorAll<HTMLElement>("[data-i18n]").forEach((el) => {
    el.textContent = t(el.dataset.i18n as MessageKey);
  });
  root.querySelectorAll<HTMLElement>("[data-i18n-label]").forEach((el) => {
    el.setAttribute("aria-label", t(el.dataset.i18nLabel as MessageKey));
  });
  root.querySelectorAll<HTMLElement>("[data-i18n-placeholder]").forEach((el) => {
    el.setAttribute("placeholder", t(el.dataset.i18nPlaceholder as MessageKey));
  });
}
