// Small real media made by ffmpeg for the page tests, and their import through the real routes.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { basename, join } from "node:path";
import type { PageService } from "./service";

function ffmpeg(args: string[]): void {
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { stdio: ["ignore", "ignore", "pipe"] });
}

/** A class video: H.264 and AAC in a fast-start MP4, `seconds` long. */
export function makeVideo(path: string, seconds: number, tone = 440): string {
  ffmpeg([
    "-f", "lavfi", "-i", `testsrc2=size=320x180:rate=25:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=${tone}:sample_rate=44100:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25",
    "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart", path,
  ]);
  return path;
}

/** A music track or an announcement: an MP3 tone. */
export function makeTone(path: string, seconds: number, tone: number): string {
  ffmpeg(["-f", "lavfi", "-i", `sine=frequency=${tone}:sample_rate=44100:duration=${seconds}`, "-c:a", "libmp3lame", "-b:a", "64k", path]);
  return path;
}

/** A still background picture. */
export function makePicture(path: string): string {
  ffmpeg(["-f", "lavfi", "-i", "gradients=size=640x360:duration=1", "-frames:v", "1", path]);
  return path;
}

/** Uploads a video through POST /api/videos/upload and waits for its import job to finish. */
export async function importVideo(service: PageService, file: string, title: string, program: string | null = null): Promise<number> {
  return importUpload(service, "/api/videos/upload", file, { title, ...(program ? { program } : {}) });
}

/** Uploads a background (picture or looping video) and waits for its import. */
export async function importBackground(service: PageService, file: string, title: string): Promise<number> {
  return importUpload(service, "/api/backgrounds/upload", file, { title });
}

async function importUpload(service: PageService, route: string, file: string, fields: Record<string, string>): Promise<number> {
  const form = new FormData();
  form.append("file", new Blob([readFileSync(file)]), basename(file));
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  const r = await fetch(service.origin + route, { method: "POST", body: form });
  if (r.status !== 202) throw new Error(`upload answered ${r.status}: ${await r.text()}`);
  const { job_id } = (await r.json()) as { job_id: string };
  const deadline = Date.now() + 120_000;
  while (Date.now() < deadline) {
    const jobs = await service.json<{ id: string; stage: string; error: string | null; result_id: number | null }[]>("/api/import-jobs");
    const job = jobs.find((j) => j.id === job_id);
    if (job?.stage === "done" && job.result_id) return job.result_id;
    if (job?.stage === "error") throw new Error(`import failed: ${job.error}`);
    await new Promise((done) => setTimeout(done, 200));
  }
  throw new Error(`import of ${file} did not finish`);
}

export const mediaPath = (dir: string, name: string) => join(dir, name);
