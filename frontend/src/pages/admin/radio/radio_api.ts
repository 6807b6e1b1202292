//! The radio library as the service answers it, and the calls that change it.
import { getJson, requestJson } from "../../../shared/http";
import type { AnnouncementRecord, RadioPlaylistSummary } from "../../../shared/library_api";

export interface RadioTrack {
  id: number;
  title: string;
  artist: string | null;
  album: string | null;
  album_artist: string | null;
  track_number: number | null;
  disc_number: number | null;
  year: number | null;
  genre: string | null;
  duration_seconds: number | null;
  has_cover: boolean;
  tags: string[];
}

export type RadioTrackUpdate = Partial<Omit<RadioTrack, "id" | "duration_seconds" | "has_cover">>;

export interface TrackFilter {
  q?: string;
  artist?: string;
  album?: string;
  tag?: string;
}

export interface ArtistEntry {
  name: string;
  track_count: number;
  album_count: number;
}

export interface AlbumEntry {
  album: string;
  album_artist: string | null;
  track_count: number;
  year: number | null;
  cover_track_id: number | null;
}

export interface TagEntry {
  id: number;
  name: string;
  track_count: number;
}

export interface RadioPlaylistDetail {
  id: number;
  name: string;
  is_default: boolean;
  created_at: string;
  items: { id: number; position: number; track: { id: number; title: string; artist: string | null; album: string | null; duration_seconds: number | null; has_cover: boolean } }[];
  total_duration_seconds: number;
}

export type RuleType = "every_n_tracks" | "every_x_minutes" | "fixed_times";

export interface RuleInput {
  rule_type: RuleType;
  n_tracks: number | null;
  interval_minutes: number | null;
  times_of_day: string[] | null;
  enabled: boolean;
}

export interface RuleRecord extends RuleInput {
  id: number;
}

export type { AnnouncementRecord, RadioPlaylistSummary };

const send = <T>(method: string, path: string, body?: unknown) =>
  requestJson<T>(path, { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });

function query(filter: TrackFilter): string {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(filter)) if (value) params.set(name, value);
  const text = params.toString();
  return text ? `?${text}` : "";
}

export const trackCover = (id: number, version = "") => `/api/radio/tracks/${id}/cover${version ? `?v=${version}` : ""}`;

export const radioApi = {
  tracks: (filter: TrackFilter = {}) => getJson<RadioTrack[]>(`/api/radio/tracks${query(filter)}`),
  updateTrack: (id: number, update: RadioTrackUpdate) => send<RadioTrack>("PUT", `/api/radio/tracks/${id}`, update),
  deleteTrack: (id: number) => send<{ message: string }>("DELETE", `/api/radio/tracks/${id}`),
  uploadCover: (id: number, file: File) => {
    const form = new FormData();
    form.append("file", file, file.name);
    return requestJson<RadioTrack>(`/api/radio/tracks/${id}/cover`, { method: "POST", body: form });
  },
  artists: () => getJson<ArtistEntry[]>("/api/radio/artists"),
  albums: () => getJson<AlbumEntry[]>("/api/radio/albums"),
  tags: () => getJson<TagEntry[]>("/api/radio/tags"),
  createTag: (name: string) => send<{ id: number; name: string }>("POST", "/api/radio/tags", { name }),
  renameTag: (id: number, name: string) => send<{ id: number; name: string }>("PUT", `/api/radio/tags/${id}`, { name }),
  deleteTag: (id: number) => send<{ message: string }>("DELETE", `/api/radio/tags/${id}`),
  playlists: () => getJson<RadioPlaylistSummary[]>("/api/radio/playlists"),
  playlist: (id: number) => getJson<RadioPlaylistDetail>(`/api/radio/playlists/${id}`),
  savePlaylist: (id: number | null, name: string, trackIds: number[]) =>
    id === null ? send<RadioPlaylistDetail>("POST", "/api/radio/playlists", { name, track_ids: trackIds }) : send<RadioPlaylistDetail>("PUT", `/api/radio/playlists/${id}`, { name, track_ids: trackIds }),
  setDefault: (id: number, on: boolean) => send<RadioPlaylistDetail>(on ? "PUT" : "DELETE", `/api/radio/playlists/${id}/default`),
  deletePlaylist: (id: number) => send<{ message: string }>("DELETE", `/api/radio/playlists/${id}`),
  announcements: () => getJson<AnnouncementRecord[]>("/api/radio/announcements"),
  uploadAnnouncement: (file: File, description: string) => {
    const form = new FormData();
    form.append("file", file, file.name);
    form.append("description", description);
    return requestJson<AnnouncementRecord>("/api/radio/announcements/upload", { method: "POST", body: form });
  },
  updateAnnouncement: (id: number, update: { description?: string; enabled?: boolean }) => send<AnnouncementRecord>("PUT", `/api/radio/announcements/${id}`, update),
  deleteAnnouncement: (id: number) => send<{ message: string }>("DELETE", `/api/radio/announcements/${id}`),
  playNow: (id: number | null) => send<{ id: number; description: string }>("POST", "/api/radio/announcements/play-now", { announcement_id: id }),
  rules: () => getJson<RuleRecord[]>("/api/radio/announcement-rules"),
  saveRule: (id: number | null, rule: RuleInput) =>
    id === null ? send<RuleRecord>("POST", "/api/radio/announcement-rules", rule) : send<RuleRecord>("PUT", `/api/radio/announcement-rules/${id}`, rule),
  deleteRule: (id: number) => send<{ message: string }>("DELETE", `/api/radio/announcement-rules/${id}`),
};
