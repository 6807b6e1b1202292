//! The backgrounds: still pictures and silent looping animations.
import { getJson } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import type { BackgroundRecord } from "../../../shared/library_api";
import { el } from "../../../shared/dom";
import type { AdminContext } from "../section";
import { backgroundUploadArea } from "../uploads/upload_kinds";
import { confirmAction } from "../widgets/confirm_dialog";
import { write } from "./library_actions";
import { details, editForm, formatDuration, libraryRow, rowButton } from "./rows";
import { thumbnailUrl } from "./videos";
import { type LibraryView, searchableList } from "./view";

export function backgroundsView(context: AdminContext): LibraryView {
  return searchableList<BackgroundRecord>({
    label: "library.backgrounds",
    load: () => getJson<BackgroundRecord[]>("/api/backgrounds"),
    fields: (b) => [b.title],
    before: [backgroundUploadArea()],
    row: (bg, list) => {
      const row = libraryRow({
        title: bg.title,
        detail: details(bg.is_image ? t("library.still") : t("library.animated"), formatDuration(bg.duration_seconds)),
        picture: thumbnailUrl(bg.thumbnail_path),
        actions: [
          rowButton(t("library.rename"), bg.title, () => {
            const form = editForm(
              [{ name: "title", label: t("library.field.title"), value: bg.title, required: true }],
              async (v) => {
                await write(context, `/api/backgrounds/${bg.id}`, "PUT", { title: v.title.trim() }, t("library.saved"));
                await list().reload();
              },
              () => list().render(),
            );
            row.replaceWith(el("li", { class: "library-row editing" }, form));
          }),
          rowButton(t("common.delete"), bg.title, async () => {
            if ((await confirmAction({ title: t("library.delete_background"), message: t("library.delete_confirm", { name: bg.title }), action: t("common.delete") })) === null) return;
            await write(context, `/api/backgrounds/${bg.id}`, "DELETE", undefined).catch(() => undefined);
            await list().reload();
          }, "danger"),
        ],
      });
      return row;
    },
  });
}
