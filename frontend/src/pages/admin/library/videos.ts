//! The class videos: thumbnails, programs, search, rename, normalise and delete.
import { el } from "../../../shared/dom";
import { getJson } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { thumbnailName, type VideoRecord } from "../../../shared/library_api";
import type { AdminContext } from "../section";
import { nameOf } from "../shell/language";
import { videoUploadArea } from "../uploads/upload_kinds";
import { confirmAction } from "../widgets/confirm_dialog";
import { write } from "./library_actions";
import { details, editForm, formatDuration, libraryRow, orNull, rowButton } from "./rows";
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
    keep: (v) => !program.value || v.program === program.value,
    before: [videoUploadArea()],
    filters: [program],
    row: (video, list) => {
      const row = libraryRow({
        title: video.title,
        detail: details(video.program, video.release, formatDuration(video.duration_seconds)),
        picture: thumbnailUrl(video.thumbnail_path),
        actions: [
          rowButton(t("library.rename"), video.title, () => {
            const form = editForm(
              [
                { name: "title", label: t("library.field.title"), value: video.title, required: true },
                { name: "program", label: t("library.field.program"), value: video.program },
                { name: "release", label: t("library.field.release"), value: video.release },
              ],
              async (v) => {
                await write(context, `/api/videos/${video.id}`, "PUT", { title: v.title.trim(), program: orNull(v.program), release: orNull(v.release) }, t("library.saved"));
                await Promise.all([list().reload(), fillPrograms()]);
              },
              () => list().render(),
            );
            row.replaceWith(el("li", { class: "library-row editing" }, form));
          }),
          rowButton(t("library.normalize"), video.title, () => void write(context, `/api/videos/${video.id}/normalize`, "POST", undefined).catch(() => undefined)),
          rowButton(t("common.delete"), video.title, async () => {
            const ok = await confirmAction({ title: t("library.delete_video"), message: t("library.delete_confirm", { name: video.title }), action: t("common.delete") });
            if (ok === null) return;
            await write(context, `/api/videos/${video.id}`, "DELETE", undefined).catch(() => undefined);
            await Promise.all([list().reload(), fillPrograms()]);
          }, "danger"),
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
