//! The service's import queue as the pages see it (GET /api/import-jobs), read often while
//! something is under way and seldom otherwise, with the news the library needs: a job finished.
import { getJson } from "../../../shared/http";

export interface ImportJob {
  id: string;
  kind: "video" | "background" | "audio" | "radio" | "radio_announcement" | string;
  source: string;
  filename: string;
  title: string | null;
  stage: string;
  stage_label: string;
  error: string | null;
  result_id: number | null;
  created_at: number;
  updated_at: number;
  queue_position: number | null;
  /** Share of the conversion done (0-100) while ffmpeg converts; null when unknown. */
  progress?: number | null;
  eta_seconds?: number | null;
}

export const BUSY_POLL_MS = 1000;
export const IDLE_POLL_MS = 10_000;

export const isFinished = (job: ImportJob) => job.stage === "done" || job.stage === "error";

/** The jobs of `next` that are done now and were not done in the previous reading. */
export function newlyDone(previous: ReadonlyMap<string, string> | null, next: readonly ImportJob[]): ImportJob[] {
  if (!previous) return [];
  return next.filter((job) => job.stage === "done" && previous.get(job.id) !== "done");
}

/** "1 h 05 min", "4 min 10 s", "12 s": how long a conversion still needs. */
export function formatRemaining(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h) return `${h} h ${String(m).padStart(2, "0")} min`;
  if (m) return `${m} min ${String(s % 60).padStart(2, "0")} s`;
  return `${s} s`;
}

type Listener = (jobs: readonly ImportJob[], done: readonly ImportJob[]) => void;

class ImportJobWatch {
  private jobs: ImportJob[] = [];
  private stages: Map<string, string> | null = null;
  private listeners = new Set<Listener>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private reading: Promise<void> | null = null;
  private started = false;

  get current(): readonly ImportJob[] {
    return this.jobs;
  }

  subscribe(listener: Listener): void {
    this.listeners.add(listener);
    listener(this.jobs, []);
    if (!this.started) {
      this.started = true;
      void this.refresh();
    }
  }

  /** Reads the queue now (after an upload was accepted, for instance). */
  refresh(): Promise<void> {
    if (this.reading) return this.reading;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.reading = getJson<ImportJob[]>("/api/import-jobs")
      .then(
        (jobs) => {
          const done = newlyDone(this.stages, jobs);
          this.stages = new Map(jobs.map((j) => [j.id, j.stage]));
          this.jobs = jobs;
          this.listeners.forEach((l) => l(jobs, done));
        },
        () => undefined, // the connection banner says the service is away; the next reading tries again
      )
      .finally(() => {
        this.reading = null;
        const busy = this.jobs.some((j) => !isFinished(j));
        this.timer = setTimeout(() => void this.refresh(), busy ? BUSY_POLL_MS : IDLE_POLL_MS);
      });
    return this.reading;
  }
}

/** The one watch of the page: the uploads list and the library share it. */
export const importJobs = new ImportJobWatch();
