//! Which section the address names: "#settings" opens the settings, anything else the first one.
import type { SectionId } from "../section";

export function sectionFromHash(hash: string, known: readonly SectionId[]): SectionId {
  const wanted = decodeURIComponent(hash.replace(/^#/, "")).split("/")[0];
  return (known as readonly string[]).includes(wanted) ? (wanted as SectionId) : known[0];
}
