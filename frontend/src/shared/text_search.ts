//! Searching lists as people type: case, accents and extra spaces do not matter, and every word
//! typed must appear in one of the searched fields ("yoga doux" finds "Doux — Yoga").
export function foldText(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLocaleLowerCase("fr").replace(/\s+/g, " ").trim();
}

export function matchesQuery(query: string, ...fields: (string | null | undefined)[]): boolean {
  const words = foldText(query).split(" ").filter(Boolean);
  if (!words.length) return true;
  const haystack = fields.filter((f): f is string => !!f).map(foldText).join(" \u0000 ");
  return words.every((w) => haystack.includes(w));
}
