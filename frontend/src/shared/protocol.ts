//! The messages of /ws/playback, written once: the members mirror the service's JSON exactly.

/**
 * The member names of `T` in the order the service writes them. The list compiles only when it names
 * every member of `T` and nothing else, so it cannot drift from the interface; the unit tests hold it
 * against what the service writes.
 */
function membersOf<T>() {
  return <const M extends readonly (keyof T)[]>(
    names: M & (Exclude<keyof T, M[number]> extends never ? unknown : { missing: Exclude<keyof T, M[number]> }),
  ): M => names;
}

export type CinemaChannel = "cable" | "network";
export type Channel = CinemaChannel | "radio";

export interface VideoEntry {
  id: number;
  title: string;
  duration_seconds: number | null;
  program: string | null;
  thumbnail_url: string | null;
}
export const VIDEO_ENTRY_MEMBERS = membersOf<VideoEntry>()(["id", "title", "duration_seconds", "program", "thumbnail_url"]);

export interface BackgroundEntry {
  id: number;
  title: string;
  is_image: boolean;
}
export const BACKGROUND_ENTRY_MEMBERS = membersOf<BackgroundEntry>()(["id", "title", "is_image"]);

export interface AudioTrackEntry {
  id: number;
  number: number | null;
  title: string;
  duration_seconds: number | null;
  background_id?: number | null;
  background_title?: string | null;
  background_is_image?: boolean;
}
/** The last three only on the tracks of an audio playlist. */
export const AUDIO_TRACK_ENTRY_MEMBERS = membersOf<AudioTrackEntry>()([
  "id",
  "number",
  "title",
  "duration_seconds",
  "background_id",
  "background_title",
  "background_is_image",
]);

export interface AudioCourse {
  id: number;
  title: string;
  program: string | null;
  background_id: number | null;
}
export const AUDIO_COURSE_MEMBERS = membersOf<AudioCourse>()(["id", "title", "program", "background_id"]);

export type CinemaStateName =
  | "waiting"
  | "playing"
  | "paused"
  | "coach_mode"
  | "offline"
  | "playlist_waiting"
  | "background";

export interface CinemaState {
  state: CinemaStateName;
  current_video: VideoEntry | null;
  position_seconds: number;
  volume: number;
  speed: number;
  playlist_id: number | null;
  playlist_name: string | null;
  playlist_items: VideoEntry[] | null;
  playlist_index: number | null;
  playlist_waiting_remaining: number | null;
  current_background: BackgroundEntry | null;
  current_audio_course: AudioCourse | null;
  audio_tracks: AudioTrackEntry[] | null;
  audio_track_index: number | null;
  audio_playing: boolean;
  audio_position_seconds: number;
  audio_chain_mode: "auto" | "timer" | "manual";
  audio_chain_timer_seconds: number;
  audio_chain_wait_remaining: number | null;
}
export const CINEMA_STATE_MEMBERS = membersOf<CinemaState>()([
  "state",
  "current_video",
  "position_seconds",
  "volume",
  "speed",
  "playlist_id",
  "playlist_name",
  "playlist_items",
  "playlist_index",
  "playlist_waiting_remaining",
  "current_background",
  "current_audio_course",
  "audio_tracks",
  "audio_track_index",
  "audio_playing",
  "audio_position_seconds",
  "audio_chain_mode",
  "audio_chain_timer_seconds",
  "audio_chain_wait_remaining",
]);

export interface RadioTrackEntry {
  id: number;
  title: string;
  artist: string | null;
  album: string | null;
  duration_seconds: number | null;
  cover_url: string | null;
}
export const RADIO_TRACK_ENTRY_MEMBERS = membersOf<RadioTrackEntry>()([
  "id",
  "title",
  "artist",
  "album",
  "duration_seconds",
  "cover_url",
]);

export interface RadioAnnouncement {
  id: number;
  description: string;
  mode: "wait_end" | "duck";
}
export const RADIO_ANNOUNCEMENT_MEMBERS = membersOf<RadioAnnouncement>()(["id", "description", "mode"]);

export interface RadioState {
  state: "idle" | "playing" | "paused" | "announcing";
  playlist_id: number | null;
  playlist_name: string | null;
  order: RadioTrackEntry[];
  index: number | null;
  current_track: RadioTrackEntry | null;
  position_seconds: number;
  duration_seconds: number | null;
  volume: number;
  shuffle: boolean;
  repeat: "off" | "playlist" | "track";
  playing: boolean;
  crossfade_seconds: number;
  current_announcement: RadioAnnouncement | null;
  tracks_since_announcement: number;
}
export const RADIO_STATE_MEMBERS = membersOf<RadioState>()([
  "state",
  "playlist_id",
  "playlist_name",
  "order",
  "index",
  "current_track",
  "position_seconds",
  "duration_seconds",
  "volume",
  "shuffle",
  "repeat",
  "playing",
  "crossfade_seconds",
  "current_announcement",
  "tracks_since_announcement",
]);

export interface CinemaStateChange {
  event: "state_change";
  cause: string;
  channel: CinemaChannel;
  data: CinemaState;
  client_ts?: number;
  play_intro?: boolean;
}

export interface RadioStateChange {
  event: "state_change";
  cause: string;
  channel: "radio";
  data: RadioState;
  client_ts?: number;
}

export interface CinemaReport {
  title: string | null;
  program: string | null;
  position_seconds: number;
  duration_seconds: number;
  playing: boolean;
  reported_at?: number;
}

export interface AppearanceChange {
  event: "settings_change";
  theme?: string;
  language?: string;
  intro_animation_enabled?: boolean;
  has_custom_logo?: boolean;
  active_logo?: string;
}

export type ServerMessage =
  | { event: "boot_id"; boot_id: string }
  | CinemaStateChange
  | RadioStateChange
  | { event: "kiosk_role"; is_primary: boolean }
  | { event: "command_rejected"; command: string; reason: string; channel: string }
  | { event: "cinema_state"; channel: CinemaChannel; data: CinemaReport }
  | { event: "cinema_command"; channel: CinemaChannel; action: "play" | "pause" | "seek" | "stop"; position_seconds: number }
  | { event: "ping" }
  | { event: "promoted_primary" }
  | { event: "force_reload" }
  /** An update that was asked for and will not be installed (an unsigned release, no trusted key). */
  | { event: "update_refused"; message: string }
  | AppearanceChange
  | { event: "display_output"; channel: CinemaChannel; output: "kiosk" | "cinema" };

export type ServerEvent = ServerMessage["event"];
export type MessageOf<E extends ServerEvent> = Extract<ServerMessage, { event: E }>;

export function isRadioChange(m: CinemaStateChange | RadioStateChange): m is RadioStateChange {
  return m.channel === "radio";
}

/** A missing or unknown channel means "cable". */
export function cinemaChannelFrom(value: string | null | undefined): CinemaChannel {
  return value === "network" ? "network" : "cable";
}
