//! (being built)
import type { AdminSection } from "../section";

export const systemSection: AdminSection = {
  id: "system",
  label: "admin.section.system",
  mount() {},
};
