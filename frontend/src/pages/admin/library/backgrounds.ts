//! The backgrounds: still pictures and silent looping animations.
import { getJson } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import type { BackgroundRecord } from "../../../shared/library_api";
import type { AdminContext } from "../section";
import { backgroundUploadArea } from "../uploads/upload_kinds";
import { deleteAction, editAction } from "./row_actions";
import { details, formatDuration, libraryRow } from "./rows";
import { thumbnailUrl } from "./videos";
import { type LibraryView, searchableList } from "./view";

export function backgroundsView(context: AdminContext): LibraryView {
  return searchableList<BackgroundRecord>({
    label: "library.backgrounds",
    load: () => getJson<BackgroundRecord[]>("/api/backgrounds"),
    fields: (b) => [b.title],
    sortBy: (b) => b.title,
    before: [backgroundUploadArea()],
    row: (bg, list) => {
      const row = libraryRow({
        title: bg.title,
        detail: details(bg.is_image ? t("library.still") : t("library.animated"), formatDuration(bg.duration_seconds)),
        picture: thumbnailUrl(bg.thumbnail_path),
        actions: [
          editAction({ context, text: t("library.rename"), name: bg.title, path: `/api/backgrounds/${bg.id}`, list, row: () => row,
            fields: [{ name: "title", label: t("library.field.title"), value: bg.title, required: true }],
            body: (v) => ({ title: v.title.trim() }) }),
          deleteAction({ context, name: bg.title, title: t("library.delete_background"), path: `/api/backgrounds/${bg.id}`, list }),
        ],
      });
      return row;
    },
  });
}
