//! The next class the schedule starts on the kiosk's channel, for the waiting screen: what
//! GET /api/schedule/next names, with the programme and the picture of what it starts.
import { getJson } from "../../shared/http";
import { library, thumbnailName } from "../../shared/library_api";
import { formatClock, thumbnail } from "../../shared/media_urls";
import type { CinemaChannel } from "../../shared/protocol";
import { t } from "../../shared/i18n";

export interface NextClass {
  /** The instant it starts, as the service wrote it (with its offset). */
  runAt: string;
  title: string | null;
  program: string | null;
  /** The picture's address, or null. */
  thumbnail: string | null;
}

interface NextAnswer {
  run_at: string;
  title: string | null;
}

export interface OccurrenceRow {
  run_at: string;
  target_type: string;
  target_id: number;
  program: string | null;
  override_action: string | null;
}

interface VideoRow {
  title: string;
  program: string | null;
  thumbnail_path: string | null;
}

interface PlaylistDetail {
  items: { video: VideoRow }[];
}

/** What the class starts, the video or the playlist itself, to draw its picture from. */
type Target = { type: "video"; video: VideoRow } | { type: "playlist"; videos: VideoRow[] };

/**
 * The run /next named among the occurrences of its instant: the first one not cancelled, as the
 * service picks it (runs at the same instant keep the schedules' order in both answers).
 */
export function pickOccurrence(rows: readonly OccurrenceRow[], runAt: string): OccurrenceRow | null {
  const at = Date.parse(runAt);
  return rows.find((o) => Date.parse(o.run_at) === at && o.override_action !== "cancelled") ?? null;
}

/** The one entry of `items` called `title`; none when no entry or several are. */
export function onlyNamed<T>(items: readonly T[], title: string | null, name: (item: T) => string): T | null {
  if (title === null) return null;
  const found = items.filter((item) => name(item) === title);
  return found.length === 1 ? found[0] : null;
}

/** A playlist's programme: the one all its classes share, else none. */
export function sharedProgram(videos: readonly { program: string | null }[]): string | null {
  const programs = new Set(videos.map((v) => v.program));
  const [only] = programs;
  return programs.size === 1 && only ? only : null;
}

function pictureOf(videos: readonly VideoRow[]): string | null {
  for (const v of videos) {
    const name = thumbnailName(v.thumbnail_path);
    if (name) return thumbnail(name);
  }
  return null;
}

const readPlaylist = (id: number) => getJson<PlaylistDetail>(`/api/playlists/${id}`).then((p) => p.items.map((i) => i.video));

async function targetOf(channel: CinemaChannel, next: NextAnswer): Promise<Target | null> {
  const at = Date.parse(next.run_at);
  let row: OccurrenceRow | null = null;
  try {
    // The window must not be empty: one minute past the instant.
    const query = new URLSearchParams({ channel, start: next.run_at, end: new Date(at + 60_000).toISOString() });
    row = pickOccurrence(await getJson<OccurrenceRow[]>(`/api/schedule/occurrences?${query}`), next.run_at);
  } catch {
    // With access control on a screen may read the next run but not the schedule's targets:
    // the title names them then, when it names one only.
  }
  if (row?.target_type === "video") return { type: "video", video: await getJson<VideoRow>(`/api/videos/${row.target_id}`) };
  if (row?.target_type === "playlist") return { type: "playlist", videos: await readPlaylist(row.target_id) };
  if (row) return null;
  const video = onlyNamed(await library.videos(), next.title, (v) => v.title);
  if (video) return { type: "video", video };
  const playlist = onlyNamed(await library.playlists(), next.title, (p) => p.name);
  return playlist ? { type: "playlist", videos: await readPlaylist(playlist.id) } : null;
}

/** The next class of `channel`, or null when the schedule starts none. A failed read throws. */
export async function readNextClass(channel: CinemaChannel): Promise<NextClass | null> {
  const next = await getJson<NextAnswer | null>(`/api/schedule/next?channel=${channel}`);
  if (!next || !Number.isFinite(Date.parse(next.run_at))) return null;
  let target: Target | null = null;
  try {
    target = await targetOf(channel, next);
  } catch {
    // The title and the time are what matter across the room; the rest may wait for the next read.
  }
  const videos = target ? (target.type === "video" ? [target.video] : target.videos) : [];
  return {
    runAt: next.run_at,
    title: next.title,
    program: target ? (target.type === "video" ? target.video.program : sharedProgram(target.videos)) : null,
    thumbnail: pictureOf(videos),
  };
}

/** The countdown shows in the last hour only: further away, the time of day says enough. */
export const COUNTDOWN_FROM_MS = 60 * 60 * 1000;

const dayNumber = (ms: number) => {
  const d = new Date(ms);
  return Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / 86_400_000);
};

/** When the class starts in words, on this screen's clock: today, tomorrow or which day, and at what time. */
export function startWords(runAtMs: number, nowMs: number, language: string): string {
  const time = new Date(runAtMs).toLocaleTimeString(language, { hour: "2-digit", minute: "2-digit" });
  const days = dayNumber(runAtMs) - dayNumber(nowMs);
  if (days <= 0) return t("kiosk.next_today", { time });
  if (days === 1) return t("kiosk.next_tomorrow", { time });
  const day = new Date(runAtMs).toLocaleDateString(language, { weekday: "long", day: "numeric", month: "long" });
  return t("kiosk.next_on", { day: day.charAt(0).toUpperCase() + day.slice(1), time });
}

/** The countdown in the last hour ("in 12:34"), "starting" once the time has come, else null. */
export function countdownWords(runAtMs: number, nowMs: number): string | null {
  const left = runAtMs - nowMs;
  if (left > COUNTDOWN_FROM_MS) return null;
  if (left <= 0) return t("kiosk.next_now");
  return t("kiosk.next_in", { time: formatClock(Math.ceil(left / 1000)) });
}
