//! The audio courses: their tracks put in order by hand, their details and default background.
import { el } from "../../../shared/dom";
import { getJson } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { type AudioCourseRecord, type BackgroundRecord, library } from "../../../shared/library_api";
import type { AdminContext } from "../section";
import { audioCourseUploadArea } from "../uploads/upload_kinds";
import { SortableList } from "../widgets/sortable_list";
import { write } from "./library_actions";
import { deleteAction, editAction } from "./row_actions";
import { details, formatDuration, libraryRow, orNull, rowButton } from "./rows";
import { type LibraryView, searchableList } from "./view";

interface CourseTrack {
  id: number;
  number: number | null;
  title: string;
  duration_seconds: number | null;
  position: number;
}

interface CourseDetail extends Omit<AudioCourseRecord, "track_count" | "total_duration_seconds"> {
  tracks: CourseTrack[];
}

export const backgroundChoices = (backgrounds: readonly BackgroundRecord[]) => [
  { value: "", text: t("library.no_background") },
  ...backgrounds.map((b) => ({ value: String(b.id), text: b.title })),
];

function tracksPanel(context: AdminContext, course: AudioCourseRecord): HTMLElement {
  const sortable = new SortableList<CourseTrack>({
    label: t("library.tracks_of", { name: course.title }),
    name: (track) => track.title,
    content: (track) => el("span", { class: "row-text" }, el("span", { class: "row-title" }, track.title), el("span", { class: "row-detail" }, formatDuration(track.duration_seconds))),
    changed: async (order) => {
      const detail = await write<CourseDetail>(context, `/api/audio/${course.id}/tracks/reorder`, "PUT", { track_ids: order.map((tr) => tr.id) }, t("library.order_saved"));
      sortable.set(detail.tracks);
    },
  });
  const box = el("div", { class: "course-tracks" }, el("p", { class: "list-message", role: "status" }, t("list.loading")), sortable.element);
  getJson<CourseDetail>(`/api/audio/${course.id}`).then(
    (detail) => {
      box.firstElementChild?.remove();
      sortable.set(detail.tracks);
    },
    (error) => {
      box.firstElementChild!.textContent = String(error?.message ?? error);
    },
  );
  return box;
}

export function audioCoursesView(context: AdminContext): LibraryView {
  const open = new Set<number>();
  let backgrounds: BackgroundRecord[] = [];
  const view = searchableList<AudioCourseRecord>({
    label: "library.audio_courses",
    load: async () => {
      backgrounds = await library.backgrounds().catch(() => backgrounds);
      return library.audioCourses();
    },
    fields: (c) => [c.title, c.program, c.release],
    sortBy: (c) => c.title,
    before: [audioCourseUploadArea(context)],
    row: (course, list) => {
      const expanded = open.has(course.id);
      const toggle = rowButton(t("library.tracks"), course.title, () => {
        if (open.has(course.id)) open.delete(course.id);
        else open.add(course.id);
        list().render();
        document.querySelector<HTMLElement>(`[data-course="${course.id}"] .tracks-toggle`)?.focus();
      });
      toggle.classList.add("tracks-toggle");
      toggle.setAttribute("aria-expanded", String(expanded));
      const row = libraryRow({
        title: course.title,
        detail: details(course.program, course.release, t("library.track_count", { count: course.track_count }), formatDuration(course.total_duration_seconds)),
        actions: [
          toggle,
          editAction({ context, text: t("library.edit"), name: course.title, path: `/api/audio/${course.id}`, list, row: () => row,
            fields: [
              { name: "title", label: t("library.field.title"), value: course.title, required: true },
              { name: "program", label: t("library.field.program"), value: course.program },
              { name: "release", label: t("library.field.release"), value: course.release },
              { name: "background", label: t("library.field.background"), value: course.background_id === null ? "" : String(course.background_id), options: backgroundChoices(backgrounds) },
            ],
            body: (v) => {
              const background = v.background ? Number(v.background) : null;
              return { title: v.title.trim(), program: orNull(v.program), release: orNull(v.release), background_id: background, clear_background: background === null };
            } }),
          deleteAction({ context, name: course.title, title: t("library.delete_course"), path: `/api/audio/${course.id}`, list, then: async () => open.delete(course.id) }),
        ],
        extra: expanded ? [tracksPanel(context, course)] : [],
      });
      row.dataset.course = String(course.id);
      return row;
    },
  });
  return view;
}
