//! The library: videos, backgrounds, audio courses and both kinds of playlists, one view at a time.
import { el } from "../../../shared/dom";
import type { MessageKey } from "../../../shared/i18n";
import type { AdminContext, AdminSection } from "../section";
import { nameOf, onLanguageChange, textOf } from "../shell/language";
import { importJobs } from "../uploads/import_jobs";
import { audioCoursesView } from "./audio_courses";
import { backgroundsView } from "./backgrounds";
import { audioPlaylistsView, videoPlaylistsView } from "./playlists";
import { videosView } from "./videos";
import type { LibraryView } from "./view";

type ViewId = "videos" | "backgrounds" | "audio" | "playlists" | "audio_playlists";

const VIEWS: { id: ViewId; label: MessageKey; make: (c: AdminContext) => LibraryView; reloadsOn: string[] }[] = [
  { id: "videos", label: "library.videos", make: videosView, reloadsOn: ["video"] },
  { id: "backgrounds", label: "library.backgrounds", make: backgroundsView, reloadsOn: ["background"] },
  { id: "audio", label: "library.audio_courses", make: audioCoursesView, reloadsOn: ["audio"] },
  { id: "playlists", label: "library.playlists", make: videoPlaylistsView, reloadsOn: [] },
  { id: "audio_playlists", label: "library.audio_playlists", make: audioPlaylistsView, reloadsOn: [] },
];

let reloadShown: () => void = () => undefined;

export const librarySection: AdminSection = {
  id: "library",
  label: "admin.section.library",
  mount(panel, context) {
    const views = new Map<ViewId, LibraryView>();
    const tabs = el("div", { class: "subtabs", role: "tablist", ...nameOf("admin.section.library") });
    const body = el("div", { class: "subpanel", role: "tabpanel", tabindex: 0 });
    let current: ViewId = "videos";
    const buttons = VIEWS.map((v) => {
      const b = textOf("button", v.label, { type: "button", role: "tab", id: `lib-tab-${v.id}`, "aria-selected": "false", tabindex: -1 });
      b.addEventListener("click", () => select(v.id, true));
      b.addEventListener("keydown", (e) => {
        const i = VIEWS.findIndex((x) => x.id === current);
        const step = e.key === "ArrowRight" ? 1 : e.key === "ArrowLeft" ? -1 : 0;
        if (!step) return;
        e.preventDefault();
        select(VIEWS[(i + step + VIEWS.length) % VIEWS.length].id, true);
      });
      tabs.append(b);
      return b;
    });
    const select = (id: ViewId, focus = false) => {
      current = id;
      VIEWS.forEach((v, i) => {
        buttons[i].setAttribute("aria-selected", String(v.id === id));
        buttons[i].tabIndex = v.id === id ? 0 : -1;
      });
      if (focus) buttons[VIEWS.findIndex((v) => v.id === id)].focus();
      body.setAttribute("aria-labelledby", `lib-tab-${id}`);
      let view = views.get(id);
      if (!view) {
        view = VIEWS.find((v) => v.id === id)!.make(context);
        views.set(id, view);
      }
      body.replaceChildren(view.node);
      void view.reload();
    };
    panel.append(textOf("h2", "admin.section.library", { class: "section-title" }), tabs, body);
    select("videos");
    reloadShown = () => void views.get(current)?.reload();
    importJobs.subscribe((_jobs, done) => {
      for (const [id, view] of views) {
        if (done.some((job) => VIEWS.find((v) => v.id === id)!.reloadsOn.includes(job.kind))) void view.reload();
      }
    });
    onLanguageChange(() => views.forEach((v) => v.render()));
  },
  shown() {
    reloadShown();
  },
};
