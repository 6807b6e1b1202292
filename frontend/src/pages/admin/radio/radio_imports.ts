//! The radio's uploads and what became of them: the shared upload area sends each file with its
//! progress bar (and a retry), then each accepted upload's import job is followed here until it is
//! done or has failed, in the service's words.
import { el } from "../../../shared/dom";
import { t } from "../../../shared/i18n";
import { type ImportJob, importJobs } from "../uploads/import_jobs";
import { type UploadRequest, uploadArea } from "../widgets/upload_area";

export interface UploadTarget {
  url: string;
  field: string;
}

/** Where a file goes: archives to the ZIP import, anything else as an audio file. */
export function trackUploadTarget(file: { name: string }): UploadTarget {
  return /\.zip$/i.test(file.name) ? { url: "/api/radio/tracks/upload-zip", field: "file" } : { url: "/api/radio/tracks/upload", field: "files" };
}

export const ANNOUNCEMENT_BATCH: UploadTarget = { url: "/api/radio/announcements/upload-batch", field: "files" };

/** One request per file, so that each has its own bar, its own job and its own retry. */
export function uploadRequests(files: File[], targetOf: (f: File) => UploadTarget): UploadRequest[] {
  return files.map((file) => {
    const target = targetOf(file);
    return {
      name: file.name,
      url: target.url,
      form: () => {
        const form = new FormData();
        form.append(target.field, file, file.name);
        return form;
      },
    };
  });
}

/** What a job says to the person: its stage, then "imported" or the failure. */
export function jobText(job: ImportJob): string {
  const name = job.title ?? job.filename;
  if (job.stage === "done") return t("radio_admin.import_done", { name });
  if (job.stage === "error") return t("radio_admin.import_failed", { name, reason: job.error ?? job.stage_label });
  return t("radio_admin.import_stage", { name, stage: job.stage_label });
}

export class RadioImports {
  readonly root: HTMLElement;
  private readonly list = el("ul", { class: "radio-jobs" });
  private readonly mine = new Set<string>();
  private readonly ended = new Set<string>();

  constructor(label: "radio_admin.upload_files" | "radio_admin.announcement_batch", accept: string, targetOf: (f: File) => UploadTarget, finished: () => void) {
    this.root = el("div", { class: "radio-upload" },
      uploadArea({
        label,
        accept,
        multiple: true,
        requests: (files) => uploadRequests(files, targetOf),
        accepted: (answer) => {
          const id = (answer as { job_id?: unknown } | null)?.job_id;
          if (typeof id === "string") this.mine.add(id);
          void importJobs.refresh();
        },
      }),
      this.list);
    importJobs.subscribe((jobs) => {
      const ours = jobs.filter((j) => this.mine.has(j.id));
      this.list.replaceChildren(...ours.map((job) => el("li", { "data-stage": job.stage },
        el("span", { role: job.stage === "error" ? "alert" : "status" }, jobText(job)),
        job.stage === "done" || job.stage === "error" ? null : el("progress", { "aria-label": jobText(job) }))));
      const newlyEnded = ours.filter((j) => (j.stage === "done" || j.stage === "error") && !this.ended.has(j.id));
      newlyEnded.forEach((j) => this.ended.add(j.id));
      if (newlyEnded.length) finished();
    });
  }
}
