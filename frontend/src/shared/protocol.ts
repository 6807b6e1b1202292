//! The messages of /ws/playback, written once: the members mirror the service's JSON exactly.

export type CinemaChannel = "cable" | "network";
export type Channel = CinemaChannel | "radio";

export interface VideoEntry {
  id: number;
  title: string;
  duration_seconds: number | null;
  program: string | null;
  thumbnail_url: string | null;
}

export interface BackgroundEntry {
  id: number;
  title: string;
  is_image: boolean;
}

export interface AudioTrackEntry {
  id: number;
  number: number | null;
  title: string;
  duration_seconds: number | null;
  background_id?: number | null;
  background_title?: string | null;
  background_is_image?: boolean;
}

export interface AudioCourse {
  id: number;
  title: string;
  program: string | null;
  background_id: number | null;
}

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

export interface RadioTrackEntry {
  id: number;
  title: string;
  artist: string | null;
  album: string | null;
  duration_seconds: number | null;
  cover_url: string | null;
}

export interface RadioAnnouncement {
  id: number;
  description: string;
  mode: "wait_end" | "duck";
}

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
