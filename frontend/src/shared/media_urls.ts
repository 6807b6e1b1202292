//! Where the players fetch media: always the service's own stream routes.
export const videoStream = (id: number) => `/api/videos/${id}/stream`;
export const backgroundStream = (id: number) => `/api/backgrounds/${id}/stream`;
export const audioTrackStream = (id: number) => `/api/audio/tracks/${id}/stream`;
export const radioTrackStream = (id: number) => `/api/radio/tracks/${id}/stream`;
export const announcementStream = (id: number) => `/api/radio/announcements/${id}/stream`;
export const thumbnail = (fileName: string) => `/api/thumbnails/${encodeURIComponent(fileName)}`;
/** Radio entries carry the cover route without its "/api" prefix. */
export const radioCover = (coverUrl: string) => `/api${coverUrl}`;

/** Media elements carry the volume themselves: state volume / 100, times the duck level / 100. */
export function elementVolume(volume: number, duckLevel = 100): number {
  const v = (Number.isFinite(volume) ? volume : 100) / 100;
  const d = (Number.isFinite(duckLevel) ? duckLevel : 100) / 100;
  return Math.min(1, Math.max(0, v * Math.min(1, Math.max(0, d))));
}

export function formatClock(seconds: number | null | undefined): string {
  const s = Math.max(0, Math.floor(seconds ?? 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}
