//! The radio library: tracks, playlists and announcements (being built).
import type { AdminSection } from "../section";

export const radioSection: AdminSection = {
  id: "radio",
  label: "admin.title",
  mount(panel) {
    panel.textContent = "";
  },
};
