//! Files sent to the service one by one, each with its progress bar while it uploads, then the
//! stage of its import job until it is done or has failed (in the service's words). A failed
//! upload is retried from its row without choosing the file again.
import { el } from "../../../shared/dom";
import { detailOf } from "../../../shared/http";
import { t } from "../../../shared/i18n";
import { type ImportJob, radioApi } from "./radio_api";

export interface UploadTarget {
  route: string;
  field: string;
}

/** Where a dropped file goes: archives to the ZIP import, anything else as an audio file. */
export function trackUploadTarget(file: { name: string }): UploadTarget {
  return /\.zip$/i.test(file.name) ? { route: "/api/radio/tracks/upload-zip", field: "file" } : { route: "/api/radio/tracks/upload", field: "files" };
}

type Phase = { kind: "sending"; percent: number } | { kind: "failed"; reason: string } | { kind: "importing"; jobId: string; stage: string } | { kind: "done" } | { kind: "error"; reason: string };

interface Item {
  file: File;
  target: UploadTarget;
  phase: Phase;
  row: HTMLLIElement;
}

const POLL_MS = 1000;

/** Sends one file with its progress; resolves with the job id of the 202 answer. */
function send(file: File, target: UploadTarget, progress: (percent: number) => void): Promise<string> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("POST", target.route);
    xhr.setRequestHeader("Accept", "application/json");
    xhr.upload.addEventListener("progress", (e) => e.lengthComputable && progress(Math.round((e.loaded / e.total) * 100)));
    xhr.addEventListener("load", () => {
      let body: unknown = null;
      try {
        body = JSON.parse(xhr.responseText);
      } catch {
        body = null;
      }
      const jobId = (body as { job_id?: unknown } | null)?.job_id;
      if (xhr.status >= 200 && xhr.status < 300 && typeof jobId === "string") resolve(jobId);
      else reject(new Error(detailOf(xhr.status, body)));
    });
    xhr.addEventListener("error", () => reject(new Error(t("error.network"))));
    const form = new FormData();
    form.append(target.field, file, file.name);
    xhr.send(form);
  });
}

export class UploadQueue {
  readonly list = el("ul", { class: "upload-queue" });
  private items: Item[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly finished: () => void) {}

  add(files: Iterable<File>, targetOf: (f: File) => UploadTarget): void {
    for (const file of files) {
      const item: Item = { file, target: targetOf(file), phase: { kind: "sending", percent: 0 }, row: el("li") };
      this.items.push(item);
      this.list.append(item.row);
      void this.start(item);
    }
  }

  private async start(item: Item): Promise<void> {
    item.phase = { kind: "sending", percent: 0 };
    this.paint(item);
    try {
      const jobId = await send(item.file, item.target, (percent) => {
        item.phase = { kind: "sending", percent };
        this.paint(item);
      });
      item.phase = { kind: "importing", jobId, stage: "" };
      this.paint(item);
      this.poll();
    } catch (error) {
      item.phase = { kind: "failed", reason: (error as Error).message };
      this.paint(item);
    }
  }

  private poll(): void {
    if (this.timer) return;
    this.timer = setTimeout(() => void this.readJobs(), POLL_MS);
  }

  private async readJobs(): Promise<void> {
    this.timer = null;
    let jobs: ImportJob[];
    try {
      jobs = await radioApi.importJobs();
    } catch {
      this.poll(); // the service is away for a moment: ask again
      return;
    }
    let ended = false;
    for (const item of this.items) {
      if (item.phase.kind !== "importing") continue;
      const job = jobs.find((j) => j.id === (item.phase as { jobId: string }).jobId);
      // A finished job is forgotten by the service after a few minutes: gone means over.
      if (!job || job.stage === "done") item.phase = { kind: "done" };
      else if (job.stage === "error") item.phase = { kind: "error", reason: job.error ?? job.stage_label };
      else item.phase = { ...item.phase, stage: job.stage_label };
      ended ||= item.phase.kind !== "importing";
      this.paint(item);
    }
    if (ended) this.finished();
    if (this.items.some((i) => i.phase.kind === "importing")) this.poll();
  }

  private paint(item: Item): void {
    const name = item.file.name;
    const p = item.phase;
    if (p.kind === "sending") {
      const label = t("radio_admin.uploading", { name });
      item.row.replaceChildren(el("span", {}, label), el("progress", { max: 100, value: p.percent, "aria-label": label }));
    } else if (p.kind === "failed") {
      const retry = el("button", { type: "button", "aria-label": t("radio_admin.retry", { name }) }, t("radio_admin.retry", { name: "" }).trim());
      retry.addEventListener("click", () => void this.start(item));
      item.row.replaceChildren(el("span", { class: "failed", role: "alert" }, t("radio_admin.upload_failed", { name, reason: p.reason })), retry);
    } else if (p.kind === "importing") {
      item.row.replaceChildren(el("span", { role: "status" }, t("radio_admin.import_stage", { name, stage: p.stage || "…" })), el("progress", { "aria-label": t("radio_admin.import_stage", { name, stage: p.stage || "…" }) }));
    } else if (p.kind === "done") {
      item.row.replaceChildren(el("span", { role: "status", class: "done" }, t("radio_admin.import_done", { name })));
    } else {
      item.row.replaceChildren(el("span", { role: "alert", class: "failed" }, t("radio_admin.import_failed", { name, reason: p.reason })));
    }
  }
}
