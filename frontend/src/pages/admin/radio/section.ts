//! The radio library: tracks with their albums, covers and tags, the playlists with the default
//! ambience, and the announcements with their rules, each part behind a tab.
import "../schedule/schedule.css";
import "./radio.css";
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import type { AdminContext, AdminSection } from "../section";
import { onLanguageChange } from "../shell/language";
import { AnnouncementsPanel } from "./announcements_panel";
import { PlaylistsPanel } from "./playlists_panel";
import { TracksPanel } from "./tracks_panel";

type PartId = "tracks" | "playlists" | "announcements";

interface Part {
  id: PartId;
  panel: { root: HTMLElement; reload(): Promise<void> };
}

class RadioSection {
  private readonly parts: Part[];
  private readonly tabs: HTMLButtonElement[];
  private current: PartId = "tracks";

  constructor(panel: HTMLElement, context: AdminContext) {
    const notify = (text: string, kind: "status" | "alert") => context.notify(text, kind);
    this.parts = [
      { id: "tracks", panel: new TracksPanel(notify) },
      { id: "playlists", panel: new PlaylistsPanel(notify) },
      { id: "announcements", panel: new AnnouncementsPanel(notify) },
    ];
    this.tabs = this.parts.map((part) => {
      const key = `radio_admin.tab.${part.id}` as const;
      const tab = el("button", { type: "button", role: "tab", id: `radio-tab-${part.id}`, "aria-controls": `radio-part-${part.id}`, "data-i18n": key }, t(key));
      tab.addEventListener("click", () => this.show(part.id));
      tab.addEventListener("keydown", (e) => this.arrows(e, part.id));
      return tab;
    });
    const bodies = this.parts.map((part) => el("div", { role: "tabpanel", id: `radio-part-${part.id}`, "aria-labelledby": `radio-tab-${part.id}`, class: "radio-part" }, part.panel.root));
    panel.replaceChildren(el("div", { class: "planning radio-section" },
      el("h2", { "data-i18n": "radio_admin.title" }, t("radio_admin.title")),
      el("div", { role: "tablist", class: "tabs", "data-i18n-label": "radio_admin.tabs", "aria-label": t("radio_admin.tabs") }, ...this.tabs),
      ...bodies));
    this.show("tracks", false);
    // Rows are built from data with words around them: they are drawn again in the new language.
    onLanguageChange(() => this.refresh());
  }

  show(id: PartId, focus = true): void {
    this.current = id;
    this.parts.forEach((part, i) => {
      const on = part.id === id;
      this.tabs[i].setAttribute("aria-selected", String(on));
      this.tabs[i].tabIndex = on ? 0 : -1;
      document.getElementById(`radio-part-${part.id}`)?.toggleAttribute("hidden", !on);
      if (on && focus) this.tabs[i].focus();
    });
    void this.parts.find((p) => p.id === id)!.panel.reload();
  }

  /** Left and right go from tab to tab, Home and End to the first and the last. */
  private arrows(e: KeyboardEvent, from: PartId): void {
    const i = this.parts.findIndex((p) => p.id === from);
    const n = this.parts.length;
    const to = e.key === "ArrowRight" ? (i + 1) % n : e.key === "ArrowLeft" ? (i - 1 + n) % n : e.key === "Home" ? 0 : e.key === "End" ? n - 1 : -1;
    if (to < 0) return;
    e.preventDefault();
    this.show(this.parts[to].id);
  }

  refresh(): void {
    void this.parts.find((p) => p.id === this.current)!.panel.reload();
  }
}

let instance: RadioSection | null = null;

export const radioSection: AdminSection = {
  id: "radio",
  label: "radio_admin.nav",
  mount(panel, context) {
    instance = new RadioSection(panel, context);
  },
  shown() {
    instance?.refresh();
  },
};
