//! The one order of titles on every page: French collation, so that "Étirements" comes before
//! "Yoga" (the service sorts by bytes, which puts accented initials last) and "Cours 2" before
//! "Cours 10".
export const titleCollator = new Intl.Collator("fr", { sensitivity: "base", numeric: true });

export const compareTitles = (a: string, b: string): number => titleCollator.compare(a, b);

/** A sorted copy of `items`, by the text `key` gives, in the titles' order. */
export function sortedByTitle<T>(items: readonly T[], key: (item: T) => string): T[] {
  return [...items].sort((a, b) => titleCollator.compare(key(a), key(b)));
}
