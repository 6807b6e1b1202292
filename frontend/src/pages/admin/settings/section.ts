//! (being built)
import type { AdminSection } from "../section";

export const settingsSection: AdminSection = {
  id: "settings",
  label: "admin.section.settings",
  mount() {},
};
