//! Uploads: files dropped or chosen for the library, and the live queue of their imports.
import { el } from "../../../shared/dom";
import type { AdminSection } from "../section";
import { textOf } from "../shell/language";
import { importJobs } from "./import_jobs";
import { importList } from "./import_list";
import { audioCourseUploadArea, backgroundUploadArea, videoUploadArea } from "./upload_kinds";

export const uploadsSection: AdminSection = {
  id: "uploads",
  label: "admin.section.uploads",
  mount(panel, context) {
    panel.append(
      textOf("h2", "admin.section.uploads", { class: "section-title" }),
      el(
        "div",
        { class: "card-grid" },
        el("section", { class: "card", "aria-labelledby": "up-videos" }, textOf("h3", "upload.videos_title", { id: "up-videos" }), videoUploadArea()),
        el("section", { class: "card", "aria-labelledby": "up-backgrounds" }, textOf("h3", "upload.backgrounds_title", { id: "up-backgrounds" }), backgroundUploadArea()),
        el("section", { class: "card", "aria-labelledby": "up-audio" }, textOf("h3", "upload.audio_title", { id: "up-audio" }), audioCourseUploadArea(context)),
      ),
      importList(),
    );
  },
  shown() {
    void importJobs.refresh();
  },
};
