//! The library records the pages list, as the service answers them, and one reader per list.
import { getJson } from "./http";

export interface VideoRecord {
  id: number;
  title: string;
  program: string | null;
  release: string | null;
  duration_seconds: number | null;
  thumbnail_path: string | null;
}

export interface BackgroundRecord {
  id: number;
  title: string;
  duration_seconds: number | null;
  thumbnail_path: string | null;
  is_image: boolean;
}

export interface AudioCourseRecord {
  id: number;
  title: string;
  program: string | null;
  release: string | null;
  background_id: number | null;
  track_count: number;
  total_duration_seconds: number;
}

export interface PlaylistSummary {
  id: number;
  name: string;
  item_count: number;
  total_duration_seconds: number;
}

export interface RadioPlaylistSummary extends PlaylistSummary {
  is_default: boolean;
  cover_track_id: number | null;
}

export interface RadioTrackRecord {
  id: number;
  title: string;
  artist: string | null;
  album: string | null;
  genre: string | null;
  duration_seconds: number | null;
  has_cover: boolean;
  tags: string[];
}

export interface AnnouncementRecord {
  id: number;
  description: string;
  duration_seconds: number | null;
  enabled: boolean;
}

export const library = {
  videos: () => getJson<VideoRecord[]>("/api/videos?sort_by=title&order=asc"),
  backgrounds: () => getJson<BackgroundRecord[]>("/api/backgrounds"),
  audioCourses: () => getJson<AudioCourseRecord[]>("/api/audio"),
  playlists: () => getJson<PlaylistSummary[]>("/api/playlists"),
  audioPlaylists: () => getJson<PlaylistSummary[]>("/api/audio-playlists"),
  radioPlaylists: () => getJson<RadioPlaylistSummary[]>("/api/radio/playlists"),
  radioTracks: () => getJson<RadioTrackRecord[]>("/api/radio/tracks"),
  announcements: () => getJson<AnnouncementRecord[]>("/api/radio/announcements"),
};

/** The last path component of a stored thumbnail path, which /api/thumbnails/ serves. */
export function thumbnailName(path: string | null | undefined): string | null {
  if (!path) return null;
  const name = path.split(/[\\/]/).pop();
  return name ? name : null;
}
