//! The class videos: thumbnails, programs, search, rename, normalise and delete.
import { el } from "../../../shared/dom";
import { getJson } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { thumbnailName, type VideoRecord } from "../../../shared/library_api";
import type { AdminContext } from "../section";
import { nameOf } from "../shell/language";
import { videoUploadArea } from "../uploads/upload_kinds";
import { write } from "./library_actions";
import { deleteAction, editAction } from "./row_actions";
import { details, formatDuration, libraryRow, orNull, rowButton } from "./rows";
import { type LibraryView, searchableList } from "./view";

export const thumbnailUrl = (path: string | null | undefined) => {
  const name = thumbnailName(path);
  return name ? `/api/thumbnails/${encodeURIComponent(name)}` : null;
};

export function videosView(context: AdminContext): LibraryView {
  const program = el("select", { class: "filter", ...nameOf("library.program_filter") });
  const fillPrograms = async () => {
    const chosen = program.value;
    const programs = await getJson<string[]>("/api/videos/programs").catch(() => [] as string[]);
    program.replaceChildren(el("option", { value: "" }, t("library.all_programs")), ...programs.map((p) => el("option", { value: p, selected: p === chosen }, p)));
  };
  const view = searchableList<VideoRecord & { release?: string | null }>({
    label: "library.videos",
    load: () => getJson<VideoRecord[]>("/api/videos?sort_by=title&order=asc"),
    fields: (v) => [v.title, v.program, v.release],
    sortBy: (v) => v.title,
    keep: (v) => !program.value || v.program === program.value,
    before: [videoUploadArea()],
    filters: [program],
    row: (video, list) => {
      const row = libraryRow({
        title: video.title,
        detail: details(video.program, video.release, formatDuration(video.duration_seconds)),
        picture: thumbnailUrl(video.thumbnail_path),
        actions: [
          editAction({ context, text: t("library.rename"), name: video.title, path: `/api/videos/${video.id}`, list, row: () => row, then: fillPrograms,
            fields: [
              { name: "title", label: t("library.field.title"), value: video.title, required: true },
              { name: "program", label: t("library.field.program"), value: video.program },
              { name: "release", label: t("library.field.release"), value: video.release },
            ],
            body: (v) => ({ title: v.title.trim(), program: orNull(v.program), release: orNull(v.release) }) }),
          rowButton(t("library.normalize"), video.title, () => void write(context, `/api/videos/${video.id}/normalize`, "POST", undefined).catch(() => undefined)),
          deleteAction({ context, name: video.title, title: t("library.delete_video"), path: `/api/videos/${video.id}`, list, then: fillPrograms }),
        ],
      });
      return row;
    },
  });
  program.addEventListener("change", () => void view.reload());
  return {
    node: view.node,
    render: view.render,
    reload: async () => {
      await Promise.all([view.reload(), fillPrograms()]);
    },
  };
}
