//! The week's schedule: the calendar of recurring and one-time entries (being built).
import type { AdminSection } from "../section";

export const scheduleSection: AdminSection = {
  id: "schedule",
  label: "admin.title",
  mount(panel) {
    panel.textContent = "";
  },
};
