//! The upload places of the library: videos and backgrounds one file per import, an audio course
//! several tracks (or one ZIP) under one title. Each accepted upload wakes the import list.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import type { AdminContext } from "../section";
import { textOf } from "../shell/language";
import { fileForm, type UploadRequest, uploadArea } from "../widgets/upload_area";
import { importJobs } from "./import_jobs";

const single = (url: string) => (files: File[]): UploadRequest[] =>
  files.map((file) => ({
    name: file.name,
    url,
    form: () => fileForm(file),
  }));

const wake = () => void importJobs.refresh();

export function videoUploadArea(): HTMLElement {
  return uploadArea({ label: "upload.videos", accept: "video/*", multiple: true, requests: single("/api/videos/upload"), accepted: wake });
}

export function backgroundUploadArea(): HTMLElement {
  return uploadArea({ label: "upload.backgrounds", accept: "image/png,image/jpeg,image/webp,video/*", multiple: true, requests: single("/api/backgrounds/upload"), accepted: wake });
}

const isZip = (file: File) => /\.zip$/i.test(file.name);

/** The course's tracks as one upload, or a ZIP archive as another; the title is required. */
export function audioCourseRequests(files: File[], fields: { title: string; program: string }): UploadRequest[] | string {
  const title = fields.title.trim();
  if (!title) return t("upload.course_title_required");
  const zips = files.filter(isZip);
  const tracks = files.filter((f) => !isZip(f));
  const common = (form: FormData) => {
    form.append("title", title);
    if (fields.program.trim()) form.append("program", fields.program.trim());
    return form;
  };
  const requests: UploadRequest[] = zips.map((zip) => ({
    name: `${title} — ${zip.name}`,
    url: "/api/audio/upload-zip",
    form: () => common(fileForm(zip)),
  }));
  if (tracks.length) {
    requests.push({
      name: t("upload.course_tracks", { title, count: tracks.length }),
      url: "/api/audio/upload",
      form: () => {
        const form = common(new FormData());
        for (const track of tracks) form.append("files", track, track.name);
        return form;
      },
    });
  }
  return requests;
}

export function audioCourseUploadArea(context: AdminContext): HTMLElement {
  const title = el("input", { type: "text", autocomplete: "off", required: true });
  const program = el("input", { type: "text", autocomplete: "off" });
  const fields = el(
    "div",
    { class: "field-row" },
    el("label", { class: "field" }, textOf("span", "upload.course_title"), title),
    el("label", { class: "field" }, textOf("span", "upload.course_program"), program),
  );
  return uploadArea({
    label: "upload.audio_course",
    accept: "audio/*,.zip,application/zip",
    multiple: true,
    fields: [fields],
    requests: (files) => {
      const answer = audioCourseRequests(files, { title: title.value, program: program.value });
      if (typeof answer === "string") {
        context.notify(answer, "alert");
        title.focus();
        return [];
      }
      return answer;
    },
    accepted: wake,
  });
}

