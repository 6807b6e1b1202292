// Class videos, audio courses, radio tracks, announcements and radio playlists written straight
// into the service's database, with their files in the library folders: the page tests need a
// library, not its import.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync } from "node:fs";
import { basename, join } from "node:path";
import type { PageService } from "./service";

const NOW = "2026-01-01 00:00:00.000000";
const quote = (v: string | number | null) => (v === null ? "NULL" : typeof v === "number" ? String(v) : `'${v.replace(/'/g, "''")}'`);

function sql(service: PageService, statement: string): string {
  return execFileSync("sqlite3", ["-cmd", ".timeout 10000", service.database, statement], { encoding: "utf8" }).trim();
}

function place(service: PageService, folder: string, file: string): string {
  const dir = join(service.root, "data", folder);
  mkdirSync(dir, { recursive: true });
  const target = join(dir, basename(file));
  copyFileSync(file, target);
  return target;
}

/**
 * Class videos written in one statement, for tests that need a big library rather than playable
 * files: each row names a file that is not there, and has no thumbnail.
 */
export function addVideos(service: PageService, videos: { title: string; program?: string | null; seconds?: number }[]): void {
  const dir = join(service.root, "data", "videos");
  const base = Number(sql(service, "SELECT COALESCE(MAX(id), 0) FROM videos;"));
  const values = videos.map((v, i) =>
    `(${quote(join(dir, `bulk-${base + i + 1}.mp4`))}, ${quote(v.title)}, ${quote(v.program ?? null)}, ${v.seconds ?? 600}, 1280, 720, 'h264', '${NOW}', 'upload')`);
  sql(service, `INSERT INTO videos (file_path, title, program, duration_seconds, width, height, codec, imported_at, source) VALUES ${values.join(", ")};`);
}

/** Radio tracks written in one statement, like addVideos: rows for a big library, no files. */
export function addRadioTracks(service: PageService, tracks: { title: string; artist: string; seconds?: number }[]): void {
  const dir = join(service.root, "data", "radio");
  const base = Number(sql(service, "SELECT COALESCE(MAX(id), 0) FROM radio_tracks;"));
  const values = tracks.map((t, i) =>
    `(${quote(join(dir, `bulk-${base + i + 1}.mp3`))}, ${quote(t.title)}, ${quote(t.artist)}, ${t.seconds ?? 180}, 'none', 'upload', '${NOW}')`);
  sql(service, `INSERT INTO radio_tracks (file_path, title, artist, duration_seconds, cover_source, source, imported_at) VALUES ${values.join(", ")};`);
}

export function addRadioTrack(service: PageService, file: string, t: { title: string; artist: string; album?: string; seconds: number; cover?: string }): number {
  const path = place(service, "radio", file);
  const cover = t.cover ? place(service, "radio_covers", t.cover) : null;
  return Number(sql(service, `INSERT INTO radio_tracks (file_path, title, artist, album, duration_seconds, cover_path, cover_source, source, imported_at)
    VALUES (${quote(path)}, ${quote(t.title)}, ${quote(t.artist)}, ${quote(t.album ?? null)}, ${t.seconds}, ${quote(cover)}, ${quote(cover ? "manual" : "none")}, 'upload', '${NOW}');
    SELECT last_insert_rowid();`));
}

export function addAnnouncement(service: PageService, file: string, description: string, seconds: number): number {
  const path = place(service, "radio_announcements", file);
  return Number(sql(service, `INSERT INTO radio_announcements (file_path, description, duration_seconds, enabled, imported_at)
    VALUES (${quote(path)}, ${quote(description)}, ${seconds}, 1, '${NOW}'); SELECT last_insert_rowid();`));
}

export function addRadioPlaylist(service: PageService, name: string, trackIds: number[]): number {
  const id = Number(sql(service, `INSERT INTO radio_playlists (name, is_default, created_at) VALUES (${quote(name)}, 0, '${NOW}'); SELECT last_insert_rowid();`));
  trackIds.forEach((track, position) =>
    sql(service, `INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (${id}, ${track}, ${position});`),
  );
  return id;
}

/** An audio course whose tracks play in the given order over an optional background. */
export function addAudioCourse(service: PageService, title: string, tracks: { file: string; title: string; seconds: number }[], backgroundId: number | null): { id: number; tracks: number[] } {
  const id = Number(sql(service, `INSERT INTO audio_courses (program, title, background_id, imported_at)
    VALUES ('Coach', ${quote(title)}, ${backgroundId ?? "NULL"}, '${NOW}'); SELECT last_insert_rowid();`));
  const ids = tracks.map((t, position) => {
    const path = place(service, "audio", t.file);
    return Number(sql(service, `INSERT INTO audio_tracks (audio_course_id, number, title, file_path, duration_seconds, position)
      VALUES (${id}, ${position + 1}, ${quote(t.title)}, ${quote(path)}, ${t.seconds}, ${position}); SELECT last_insert_rowid();`));
  });
  return { id, tracks: ids };
}

/** A class that a schedule cut short on a channel, as the scheduler records it. */
export function addInterruptedClass(service: PageService, videoId: number, positionSeconds: number, channel: "cable" | "network" = "cable"): number {
  return Number(sql(service, `INSERT INTO playback_state (video_id, position_seconds, cause, channel, interrupted_at)
    VALUES (${videoId}, ${positionSeconds}, 'schedule', ${quote(channel)}, '${NOW}'); SELECT last_insert_rowid();`));
}
